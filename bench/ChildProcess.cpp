#include "bench/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace q27::bench {

namespace {

long peakResidentKiB(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* status = std::fopen(path, "r");
    if (!status) return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// Each file mapped whose name holds ".so" counts once, however many of its segments are mapped.
int sharedObjectsMapped(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/maps", static_cast<int>(pid));
    std::ifstream maps(path);
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t file = line.find('/');
        if (file != std::string::npos && line.find(".so", file) != std::string::npos) files.insert(line.substr(file));
    }
    return static_cast<int>(files.size());
}

} // namespace

ChildRun runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    // vfork, as posix_spawn starts a child: the parent's memory is shared until exec, not copied, so
    // the start costs the same whatever this process holds, and its pages are not made copy-on-write
    // (which would make its next writes fault). Unlike posix_spawn it lets the child ask to be traced
    // before exec, which stops it right after exec, so the exit stop below is never missed.
    const int discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC); // what the program prints is not measured
    const pid_t pid = ::vfork();
    if (pid < 0) {
        ::close(discard);
        return run;
    }
    if (pid == 0) {
        ::dup2(discard, STDOUT_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(discard);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    for (;;) {
        if (::waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.peakKiB = peakResidentKiB(pid);
            run.sharedObjects = sharedObjectsMapped(pid);
        }
        // The trap after exec is ptrace's own; any other signal goes on to the program.
        const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace q27::bench
