#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace q27 {
namespace {

using Cosine = double(double);

// What is missing is said in the dynamic linker's words, and asking again gives the same answer.
TEST(SharedLibrary, AMissingLibraryOrFunctionIsRefusedWithTheReason) {
    struct MissingCase {
        const char* soname;
        const char* function;
        const char* reason;
    };
    const std::vector<MissingCase> cases{
        {"libq27-no-such-library.so.0", "cos",
         "libq27-no-such-library.so.0: cannot open shared object file: No such file or directory"},
        {"libm.so.6", "q27_no_such_function", "undefined symbol: q27_no_such_function"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.soname);
        SharedLibrary library(c.soname);
        for (int ask = 0; ask < 2; ++ask) {
            Cosine* function = [](double) { return 0.0; }; // overwritten, whatever the answer
            std::string why;
            EXPECT_FALSE(library.resolve(c.function, function, why));
            EXPECT_EQ(function, nullptr);
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        }
    }
}

// Threads that ask at once share one load: every one gets the same working function.
TEST(SharedLibrary, LoadsOnceForEveryThreadAndItsFunctionsWork) {
    SharedLibrary library("libm.so.6");
    constexpr std::size_t kThreads = 8;
    std::vector<Cosine*> found(kThreads, nullptr);
    std::vector<std::string> reasons(kThreads);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] { library.resolve("cos", found[t], reasons[t]); });
    }
    for (std::size_t t = 0; t < kThreads; ++t) {
        ASSERT_NE(found[t], nullptr) << reasons[t];
        EXPECT_EQ(found[t], found[0]);
    }
    EXPECT_DOUBLE_EQ(found[0](0.0), 1.0);
    EXPECT_DOUBLE_EQ(found[0](3.141592653589793), -1.0);
}

} // namespace
} // namespace q27
