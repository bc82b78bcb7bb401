#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* usage =
    "usage: q27 [--help] [--version]\n";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("q27 %s\n", Q27_VERSION);
            return 0;
        }
        std::fprintf(stderr, "q27: unknown argument '%s'\n%s", argv[i], usage);
        return 2;
    }
    std::fputs("q27: the instrument window is not built yet; see q27 --help\n", stderr);
    return 1;
}
