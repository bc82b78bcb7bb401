#pragma once
// Stops the fuzzer at once when a property that must hold for any input is broken.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) __builtin_trap();                                                                  \
    } while (0)
