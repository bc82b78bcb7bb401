#pragma once
#include <mutex>
#include <string>

namespace q27 {

// A shared library that the program loads when it first needs it rather than at its start, so a
// program that never calls it never maps it. Opened by its soname (or a path) on the first use, once,
// whichever thread comes first; never unloaded, so a function resolved from it stays valid for the
// program's life.
class SharedLibrary {
public:
    explicit SharedLibrary(std::string name) : name_(std::move(name)) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Points `function` at the library's function `name`, loading the library first. False when the
    // library cannot be loaded or has no such symbol; `why` then holds the dynamic linker's one line
    // ("libjack.so.0: cannot open shared object file: No such file or directory").
    template <typename Function> bool resolve(const char* name, Function*& function, std::string& why) {
        void* const address = symbol(name, why);
        function = reinterpret_cast<Function*>(address);
        return address != nullptr;
    }

private:
    void* symbol(const char* name, std::string& why);

    std::string name_;
    std::once_flag loading_;
    void* handle_ = nullptr;  // written once, under loading_
    std::string loadFailure_; // likewise: why handle_ is null
};

} // namespace q27
