#pragma once
#include <mutex>
#include <optional>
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

    // A table of the library's functions, resolved together by `resolveEach(resolve, table)`, which
    // calls resolve(name, table.member) for each and answers whether all were found.
    template <typename Functions> struct Table {
        std::optional<Functions> functions; // absent when the library or one of them is missing
        std::string failure;                // then why
    };
    template <typename Functions, typename ResolveEach>
    Table<Functions> resolveTable(ResolveEach resolveEach) {
        Table<Functions> table;
        Functions functions{};
        const auto resolveOne = [&](const char* name, auto*& function) {
            return resolve(name, function, table.failure);
        };
        if (resolveEach(resolveOne, functions)) table.functions = functions;
        return table;
    }

private:
    void* symbol(const char* name, std::string& why);

    std::string name_;
    std::once_flag loading_;
    void* handle_ = nullptr;  // written once, under loading_
    std::string loadFailure_; // likewise: why handle_ is null
};

} // namespace q27
