#include "host/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace q27::host {

const char* const usageText =
    "usage: q27                      run the instrument live (JACK, or a silent clock without a server)\n"
    "       q27 --headless           run the instrument under JACK until interrupted\n"
    "       q27 render OUT.wav [options]\n"
    "       q27 --help | --version\n"
    "\n"
    "render options:\n"
    "  --midi FILE.mid         notes and controllers to play (default: the demo groove)\n"
    "  --seconds S             length of the output (default: the MIDI file's length plus 4 s of tail)\n"
    "  --tempo BPM             the host's tempo (default: the MIDI file's first tempo, else 120)\n"
    "  --rolling               the host's transport moves\n"
    "  --rate HZ               sample rate, 8000 to 192000 (default 48000)\n"
    "  --block N               frames per render call, 1 to 4096 (default 256)\n"
    "  --preset N              stock kit 0-7 (default: the companion app's kit, else stock kit 0)\n"
    "  --kit-folder DIR        a folder of WAV, AIFF or CAF files as the kit\n"
    "  --format float|pcm16    sample format of the WAV file (default float)\n"
    "\n"
    "Under JACK the client is \"q27\" with ports out_L, out_R and midi_in; tempo, beat and rolling\n"
    "come from the JACK transport. Exit status: 0 success, 2 usage error, 1 any other failure.\n";

namespace {

std::optional<long long> wholeNumber(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

UsageError badValue(std::string_view option, std::string_view value, std::string_view expected) {
    return {std::string(option) + ": '" + std::string(value) + "' is not " + std::string(expected)};
}

std::variant<RenderOptions, UsageError> parseRender(int argc, const char* const* argv, int first) {
    RenderOptions options;
    bool haveOutput = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--")) {
            if (haveOutput) return UsageError{"unexpected argument '" + std::string(arg) + "'"};
            if (arg.empty()) return UsageError{"the output file name is empty"};
            options.output = NativePath{QByteArray(argv[i])};
            haveOutput = true;
            continue;
        }
        if (arg == "--rolling") {
            options.rolling = true;
            continue;
        }
        static constexpr std::string_view valued[] = {"--midi",  "--seconds", "--tempo",      "--rate",
                                                      "--block", "--preset",  "--kit-folder", "--format"};
        if (std::find(std::begin(valued), std::end(valued), arg) == std::end(valued))
            return UsageError{"unknown option '" + std::string(arg) + "'"};
        if (i + 1 >= argc) return UsageError{std::string(arg) + " needs a value"};
        const std::string_view value = argv[++i];

        if (arg == "--midi") {
            options.midi = NativePath{QByteArray(value.data())};
        } else if (arg == "--kit-folder") {
            options.kitFolder = NativePath{QByteArray(value.data())};
        } else if (arg == "--seconds") {
            const auto seconds = number(value);
            if (!seconds || *seconds <= 0 || *seconds > kMaximumSeconds)
                return badValue(arg, value, "a length in seconds above 0 and at most 3600");
            options.seconds = seconds;
        } else if (arg == "--tempo") {
            const auto tempo = number(value);
            if (!tempo || *tempo <= 0 || *tempo > kMaximumTempo)
                return badValue(arg, value, "a tempo in beats per minute above 0 and at most 1000");
            options.tempo = tempo;
        } else if (arg == "--rate") {
            const auto rate = wholeNumber(value);
            if (!rate || *rate < kMinimumRate || *rate > kMaximumRate)
                return badValue(arg, value, "a sample rate from 8000 to 192000 Hz");
            options.rate = static_cast<int>(*rate);
        } else if (arg == "--block") {
            const auto block = wholeNumber(value);
            if (!block || *block < 1 || *block > kMaximumBlock)
                return badValue(arg, value, "a block size from 1 to 4096 frames");
            options.block = static_cast<int>(*block);
        } else if (arg == "--preset") {
            const auto preset = wholeNumber(value);
            if (!preset || *preset < 0 || *preset > 7)
                return badValue(arg, value, "a stock kit number from 0 to 7");
            options.preset = static_cast<int>(*preset);
        } else if (arg == "--format") {
            if (value == "float")
                options.format = SampleFormat::float32;
            else if (value == "pcm16")
                options.format = SampleFormat::pcm16;
            else
                return badValue(arg, value, "float or pcm16");
        }
    }
    if (!haveOutput) return UsageError{"render needs an output file: q27 render OUT.wav"};
    if (options.preset && options.kitFolder)
        return UsageError{"--preset and --kit-folder cannot both be given"};
    return options;
}

} // namespace

std::variant<Command, UsageError> parseCommandLine(int argc, const char* const* argv) {
    Command command;
    if (argc < 2) return command;
    const std::string_view first = argv[1];
    if (first == "render") {
        auto render = parseRender(argc, argv, 2);
        if (auto* error = std::get_if<UsageError>(&render)) return *error;
        command.mode = Command::Mode::render;
        command.render = std::get<RenderOptions>(std::move(render));
        return command;
    }
    if (first == "--help" || first == "-h")
        command.mode = Command::Mode::help;
    else if (first == "--version")
        command.mode = Command::Mode::version;
    else if (first == "--headless")
        command.mode = Command::Mode::headless;
    else if (first.starts_with("-"))
        return UsageError{"unknown option '" + std::string(first) + "'"};
    else
        return UsageError{"unknown command '" + std::string(first) + "'"};
    if (argc > 2) return UsageError{"unexpected argument '" + std::string(argv[2]) + "'"};
    return command;
}

} // namespace q27::host
