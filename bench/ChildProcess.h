#pragma once
// Runs a program to its end and measures it from outside, as a user would time it. What it prints on
// stdout is discarded.
#include <string>
#include <vector>

namespace q27::bench {

struct ChildRun {
    bool succeeded = false; // exited with status 0
    double seconds = 0;     // wall time from before the start to the end
    long peakKiB = 0;       // the program's peak resident memory
    int sharedObjects = 0;  // the shared objects mapped as it exits (the vDSO not counted)
};

// The peak and the shared objects are read from the program's own memory as it exits (a ptrace exit stop): the kernel's
// rusage figure for a child also counts the peak of the process that started it, which exec carries
// over.
ChildRun runChild(const std::vector<std::string>& arguments);

} // namespace q27::bench
