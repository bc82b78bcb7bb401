#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace q27 {

void* SharedLibrary::symbol(const char* name, std::string& why) {
    std::call_once(loading_, [this] {
        // Every reference bound now: a library missing one of its own dependencies fails here, with
        // the reason, rather than at a later call.
        handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* error = ::dlerror();
            loadFailure_ = error ? error : name_ + ": cannot be loaded";
        }
    });
    if (!handle_) {
        why = loadFailure_;
        return nullptr;
    }
    ::dlerror(); // a null symbol is an error only when dlerror says so afterwards
    void* const address = ::dlsym(handle_, name);
    if (const char* error = ::dlerror()) {
        why = error;
        return nullptr;
    }
    if (!address) {
        why = name_ + ": " + name + " is null";
        return nullptr;
    }
    return address;
}

} // namespace q27
