/*
 * Turns the program's arguments into a Command, or into a UsageError with the sentence to show; it
 * prints and runs nothing itself. A first argument of "render" goes to a parser of its own, and
 * anything else is read as help, version, headless or the plain live start. Values pass from a
 * text reader through a range check into an optional, and the first problem found ends the parse.
 * One table feeds both the render parser and the help text, so the two list the same options.
 */
#include "host/CommandLine.h"

#include <QCommandLineParser>

#include <charconv>
#include <cmath>
#include <string_view>

namespace q27::host {

namespace {

struct RenderOption {
    const char* name;
    const char* value; // empty for a switch
    const char* help;
};
// The help lists the options in this order. parseRender() fetches each one by name, so an entry
// added here without a read there would be accepted and then ignored. The limits in the texts are
// typed out by hand and must follow the constants used in the checks.
constexpr RenderOption kRenderOptions[] = {
    {"midi", "FILE.mid", "notes and controllers to play (default: the demo groove)"},
    {"seconds", "S", "length of the output (default: the MIDI file's length plus 4 s of tail)"},
    {"tempo", "BPM", "the host's tempo (default: the MIDI file's first tempo, else 120)"},
    {"rolling", "", "the host's transport moves"},
    {"rate", "HZ", "sample rate, 8000 to 192000 (default 48000)"},
    {"block", "N", "frames per render call, 1 to 4096 (default 4096)"},
    {"preset", "N", "stock kit 0-7 (default: the companion app's kit, else stock kit 0)"},
    {"kit-folder", "DIR", "a folder of WAV, AIFF or CAF files as the kit"},
    {"format", "float|pcm16", "sample format of the WAV file (default float)"},
};

// The whole text must be the number: "48k" stops early and is refused, as are an empty text, a
// leading space or plus sign, and a value too large for the type. A minus sign is accepted here
// and left to the range check.
std::optional<long long> wholeNumber(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads a decimal point whatever the locale. from_chars also accepts "inf" and "nan", and a NaN
// would slip through inRange(), since every comparison with it is false; hence the finite test.
std::optional<double> number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string quoted(const QString& text) {
    std::string out(1, '\'');
    out += text.toStdString();
    out += '\'';
    return out;
}

// Joins the parts into one sentence, such as: --block: '0' is not a block size from 1 to 4096
// frames.
UsageError badValue(const char* option, const QString& value, std::string_view expected) {
    return {std::string("--") + option + ": " + quoted(value) + " is not " + std::string(expected)};
}

// "--tempo=120" and "-tempo" both give "tempo", the form in which the parser reports names.
QString optionName(const QString& argument) {
    QString name = argument.section('=', 0, 0);
    while (name.startsWith('-'))
        name.remove(0, 1);
    return name;
}

// Why the parser refused the arguments, in the program's words, naming the argument as it was
// written. `valued`: the options that take a value.
UsageError refusal(const QCommandLineParser& parser, const QStringList& arguments,
                   const QStringList& valued) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // The parser gives the bare name only, so the arguments are searched for the spelling the
        // user typed: "-bogus=3" is reported as '-bogus'.
        for (const QString& argument : arguments)
            if (argument.startsWith('-') && optionName(argument) == unknown.front())
                return {"unknown option " + quoted(argument.section('=', 0, 0))};
    }
    // A value can only be missing after the last argument.
    const QString& last = arguments.back();
    // The list is never empty here, as argumentList() starts it with the program's name. An
    // argument containing "=" already brings its value, even an empty one.
    if (unknown.isEmpty() && last.startsWith('-') && !last.contains('=') && valued.contains(optionName(last)))
        return {last.toStdString() + " needs a value"};
    // Any other refusal keeps Qt's text, without its full stop and with a small first letter to
    // match the messages above.
    QString message = parser.errorText();
    if (message.endsWith('.')) message.chop(1);
    if (!message.isEmpty()) message[0] = message[0].toLower();
    return {message.toStdString()};
}

// The program's name and argv[first...], every byte kept (see argumentText).
QStringList argumentList(int argc, const char* const* argv, int first) {
    // QCommandLineParser takes the first entry for the program's name and skips it.
    QStringList arguments{QStringLiteral("q27")};
    for (int i = first; i < argc; ++i)
        arguments << argumentText(argv[i]);
    return arguments;
}

// An absent option leaves `path` unset and is no error. One given with an empty value, as in
// "--midi=", is refused, so a path that is set is never empty.
std::optional<UsageError> readPath(const QCommandLineParser& parser, const char* option,
                                   std::optional<NativePath>& path) {
    if (!parser.isSet(option)) return std::nullopt;
    path = NativePath{argumentBytes(parser.value(option))};
    if (path->empty()) return UsageError{std::string("--") + option + ": the file name is empty"};
    return std::nullopt;
}

// Checks a value the parser found; fills `out` or says what is wrong with it.
template <class T, class Read>
std::optional<UsageError> readValue(const QCommandLineParser& parser, const char* option, Read read,
                                    std::optional<T>& out, std::string_view expected) {
    // An absent option is no error: `out` stays empty and the caller keeps its default.
    if (!parser.isSet(option)) return std::nullopt;
    const QString value = parser.value(option);
    out = read(value.toStdString());
    if (!out) return badValue(option, value, expected);
    return std::nullopt;
}

// A reader of `read`'s values from `low` (included or not) to `high`.
template <class Read, class T>
auto inRange(Read read, T low, T high, bool lowIncluded) {
    // The return type is spelled out because the two returns, nullopt and the optional, would
    // deduce different types. The reader and limits are captured by copy, so the result can
    // outlive this call.
    return [=](std::string_view text) -> decltype(read(text)) {
        const auto value = read(text);
        if (!value || *value > high || *value < low || (!lowIncluded && *value == low)) return std::nullopt;
        return value;
    };
}

// Shared by the render and live command lines, so both take the same tempos.
std::optional<UsageError> readTempo(const QCommandLineParser& parser, std::optional<double>& tempo) {
    return readValue(parser, "tempo", inRange(number, 0.0, kMaximumTempo, false), tempo,
                     "a tempo in beats per minute above 0 and at most 1000");
}

std::variant<RenderOptions, UsageError> parseRender(int argc, const char* const* argv) {
    QCommandLineParser parser;
    // Makes "-tempo 120" mean "--tempo 120" and not a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList valued;
    for (const RenderOption& option : kRenderOptions) {
        parser.addOption(QCommandLineOption(option.name, option.help, option.value));
        // An empty value name makes the option a switch for Qt; the rest are collected so that
        // refusal() can recognise a missing value.
        if (*option.value) valued << option.name;
    }
    // Starts after the program's name and "render"; the caller has checked that both are there.
    const QStringList arguments = argumentList(argc, argv, 2);
    if (!parser.parse(arguments)) return refusal(parser, arguments, valued);

    RenderOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return UsageError{"render needs an output file: q27 render OUT.wav"};
    if (positional.size() > 1) return UsageError{"unexpected argument " + quoted(positional[1])};
    options.output = NativePath{argumentBytes(positional.front())};
    if (options.output.empty()) return UsageError{"the output file name is empty"};
    if (auto error = readPath(parser, "midi", options.midi)) return *error;
    if (auto error = readPath(parser, "kit-folder", options.kitFolder)) return *error;
    options.rolling = parser.isSet("rolling");

    // Read wider than the int they end up in, so a number such as 99999999999 meets the range
    // check before it is narrowed.
    std::optional<long long> rate, block, preset;
    std::optional<double> seconds;
    if (auto error = readValue(parser, "rate", inRange(wholeNumber, (long long)kMinimumRate, (long long)kMaximumRate, true), rate,
                               "a sample rate from 8000 to 192000 Hz"))
        return *error;
    // Must be settled before the length is checked, as the shortest length depends on the rate.
    if (rate) options.rate = static_cast<int>(*rate);
    if (auto error = readValue(parser, "seconds", inRange(number, 0.0, kMaximumSeconds, false), seconds,
                               "a length in seconds above 0 and at most 3600"))
        return *error;
    // Above zero can still be less than one frame: 0.00001 s at 48,000 Hz is 0.48 of a frame and
    // is refused.
    if (seconds && *seconds * options.rate < 1)
        return badValue("seconds", parser.value("seconds"),
                        "a length of at least one frame at " + std::to_string(options.rate) + " Hz");
    options.seconds = seconds;
    if (auto error = readTempo(parser, options.tempo)) return *error;
    if (auto error = readValue(parser, "block", inRange(wholeNumber, 1LL, (long long)kMaximumBlock, true), block,
                               "a block size from 1 to 4096 frames"))
        return *error;
    if (block) options.block = static_cast<int>(*block);
    if (auto error = readValue(parser, "preset", inRange(wholeNumber, 0LL, 7LL, true), preset,
                               "a stock kit number from 0 to 7"))
        return *error;
    if (preset) options.preset = static_cast<int>(*preset);
    if (parser.isSet("format")) {
        const QString format = parser.value("format");
        if (format == "float")
            options.format = SampleFormat::float32;
        else if (format == "pcm16")
            options.format = SampleFormat::pcm16;
        else
            return badValue("format", format, "float or pcm16");
    }
    // Both choose the kit. Tested last, so a faulty value of either option is reported first.
    if (options.preset && options.kitFolder)
        return UsageError{"--preset and --kit-folder cannot both be given"};
    return options;
}

} // namespace

QString usageText() {
    QString text = QStringLiteral(
        "usage: q27 [--tempo BPM]        run the instrument live (JACK, or a silent clock without a server)\n"
        "       q27 --headless [--tempo BPM]\n"
        "                                run the instrument under JACK until interrupted\n"
        "       q27 render OUT.wav [options]\n"
        "       q27 --help | --version\n"
        "\n"
        "render options:\n");
    for (const RenderOption& option : kRenderOptions) {
        const QString usage = QStringLiteral("--%1 %2").arg(QString::fromUtf8(option.name), option.value);
        // The usage column is padded to 23 characters, left-aligned; the longest entry, "--format
        // float|pcm16", takes 20. A longer one would push its help text out of line. Trimming
        // removes the space a switch has in place of a value.
        text += QStringLiteral("  %1 %2\n").arg(usage.trimmed(), -23).arg(QString::fromUtf8(option.help));
    }
    text += QStringLiteral(
        "\n"
        "Under JACK the client is \"q27\" with ports out_L, out_R and midi_in; tempo, beat and rolling\n"
        "come from the JACK transport. While it carries no bar and beat, the tempo is --tempo's (the\n"
        "beat follows the transport's frames), or the unit plays at 120 without it.\n"
        "Exit status: 0 success, 2 usage error, 1 any other failure.\n");
    return text;
}

std::variant<Command, UsageError> parseCommandLine(int argc, const char* const* argv) {
    Command command;
    // Only the first argument can be the command: in "q27 --tempo 120 render" the word reaches the
    // parser below and is refused as an unexpected argument.
    if (argc >= 2 && std::string_view(argv[1]) == "render") {
        auto render = parseRender(argc, argv);
        if (auto* error = std::get_if<UsageError>(&render)) return *error;
        command.mode = Command::Mode::render;
        command.render = std::get<RenderOptions>(std::move(render));
        return command;
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions stay empty because the help is written by usageText() and not by Qt.
    const QCommandLineOption help({"h", "help"}, "");
    const QCommandLineOption version("version", "");
    const QCommandLineOption headless("headless", "");
    const QCommandLineOption tempo("tempo", "", "BPM");
    parser.addOptions({help, version, headless, tempo});
    const QStringList arguments = argumentList(argc, argv, 1);
    if (!parser.parse(arguments)) return refusal(parser, arguments, {"tempo"});
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        // Entry 0 is the program's name, so entry 1 is the first word typed. "q27 foo" is an
        // unknown command, while "q27 --headless foo" has an unexpected argument.
        const bool inCommandPlace = arguments.size() > 1 && arguments[1] == positional.front();
        return UsageError{(inCommandPlace ? "unknown command " : "unexpected argument ") +
                          quoted(positional.front())};
    }
    // One mode at a time; --tempo goes with a live one.
    const QStringList modes{"h", "help", "version", "headless"};
    bool modeSeen = false;
    // Walks the words as typed, because isSet() tells neither order nor repeats. The second mode
    // is the one named, so "--help --version" blames '--version', and giving the same mode twice
    // is refused as well.
    for (const QString& argument : arguments.mid(1)) {
        if (!argument.startsWith('-') || !modes.contains(optionName(argument))) continue;
        if (modeSeen) return UsageError{"unexpected argument " + quoted(argument)};
        modeSeen = true;
    }
    // Checked before the mode is chosen, so a bad tempo is an error even beside --help.
    if (auto error = readTempo(parser, command.live.tempo)) return *error;
    // At most one mode is left by now, so the order of these tests decides nothing. With none set,
    // the mode keeps the default a new Command has.
    if (parser.isSet(help))
        command.mode = Command::Mode::help;
    else if (parser.isSet(version))
        command.mode = Command::Mode::version;
    else if (parser.isSet(headless))
        command.mode = Command::Mode::headless;
    return command;
}

} // namespace q27::host
