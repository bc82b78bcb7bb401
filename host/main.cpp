// q27: the program that stands in for the extension runtime and the audio host. It creates the unit as
// the view controller does and drives it: offline into a WAV file, or live under JACK, where the
// window's view controller (in the window's shared object) adopts it.
#include "Q27AU/tape/JackPreviewPlayer.h"
#include "host/CommandLine.h"
#include "host/HostFailure.h"
#include "host/LiveHost.h"
#include "host/OfflineRender.h"
#include "host/WindowHost.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <variant>

int main(int argc, char** argv) try {
    using namespace q27::host;
    // A write past the file-size limit (ulimit -f) then fails with "File too large", which its writer
    // reports (a save, a sample copy, a render), instead of SIGXFSZ ending the program with it unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto parsed = parseCommandLine(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "q27: %s (see q27 --help)\n", error->message.c_str());
        return 2;
    }
    const Command& command = std::get<Command>(parsed);
    switch (command.mode) {
    case Command::Mode::help:
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    case Command::Mode::version:
        std::printf("q27 %s\n", Q27_VERSION);
        return 0;
    default:
        break;
    }

    // Only the plain program shows a window; --headless and render never make a widget.
    const bool window = command.mode == Command::Mode::live;
    if (window && !hasDisplay()) {
        std::fputs("q27: no display to open the window on (q27 --headless runs without one)\n", stderr);
        return 1;
    }
    // Qt Gui and Widgets come in with the window's library, only now.
    const WindowFace* face = window ? &loadWindowFace() : nullptr;
    const std::unique_ptr<QCoreApplication> app =
        face ? face->makeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    if (command.mode == Command::Mode::render) {
        renderOffline(command.render);
    } else if (window) {
        q27::setPreviewPlayerFactory(&q27::JackPreviewPlayer::open); // the takes list plays through JACK
        runLive(LiveFallback::silentClock, command.live,
                [face](const auto& unit) { return face->openInstrumentWindow(unit); });
    } else {
        runLive(LiveFallback::none, command.live);
    }
    return 0;
} catch (const std::exception& failure) { // HostFailure, a face that will not load, the libraries' own
    std::fprintf(stderr, "q27: %s\n", failure.what());
    return 1;
} catch (...) {
    std::fputs("q27: an unexpected error ended the program\n", stderr);
    return 1;
}
