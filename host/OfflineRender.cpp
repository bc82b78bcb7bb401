#include "host/OfflineRender.h"

#include "Q27AU/engine/Q27AUShared.h"
#include "host/HostFailure.h"
#include "host/HostedUnit.h"
#include "host/MidiFileTimeline.h"
#include "host/WavWriter.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/au/UnitDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace q27::host {

namespace {

// The kit is waited for as long as its loading goes on, however large; this long without progress
// is a kit that will not come.
constexpr std::chrono::seconds kKitStall{30};

NativePath midiPath(const RenderOptions& options) {
    if (options.midi) return *options.midi;
    const std::optional<QString> resources = paths::resourcesDir();
    const QString demo = resources ? *resources + "/demo/demo-groove.mid" : QString();
    if (demo.isEmpty() || !QFileInfo::exists(demo))
        throw HostFailure("the demo groove is missing from the resources; give --midi FILE.mid");
    return NativePath{QFile::encodeName(demo)};
}

MidiFileTimeline readMidi(const NativePath& path, const QtPath& reachable, int sampleRate) {
    if (reachable.path().isEmpty())
        throw HostFailure(QStringLiteral("cannot read %1: %2").arg(path.shown(), reachable.error()));
    // Another program's file: never a FIFO that blocks, never more than a MIDI file can hold.
    const OutsideFileRead read = readOutsideFile(reachable.path(), outside_file_limit::kMidi);
    if (!read.ok()) {
        // The reason starts with the path it was given, which may be the pin's.
        const QString why = read.reason.mid(reachable.path().size() + 2);
        throw HostFailure(QStringLiteral("cannot read %1: %2").arg(path.shown(), why));
    }
    auto timeline = MidiFileTimeline::read(read.bytes, sampleRate);
    if (!timeline)
        throw HostFailure(
            QStringLiteral("%1 is not a Standard MIDI File with quarter-note timing").arg(path.shown()));
    return std::move(*timeline);
}

QString stockKitFolder(std::size_t index) {
    const std::optional<QString> resources = paths::resourcesDir();
    const QString folder = QString::fromUtf8(Q27AudioUnit::stockKitFolders.at(index).folder);
    return resources ? *resources + "/StockKits/" + folder : QString();
}

// The unit reports a kit it cannot load only to its log, and then installs nothing: say what is
// missing before asking for it.
void checkStockKit(std::size_t index) {
    if (!QFileInfo(stockKitFolder(index)).isDir())
        throw HostFailure(QStringLiteral("the stock kit \"%1\" is missing from the resources")
                              .arg(QString::fromUtf8(Q27AudioUnit::stockKitFolders.at(index).folder)));
}

void checkKitFolder(const NativePath& path, const QtPath& folder) {
    const QString shown = path.shown();
    const QFileInfo info(folder.path());
    if (folder.path().isEmpty() || !info.exists())
        throw HostFailure(QStringLiteral("kit folder %1 does not exist").arg(shown));
    if (!info.isDir()) throw HostFailure(QStringLiteral("kit folder %1 is not a folder").arg(shown));
    std::error_code failure;
    const std::optional<std::vector<QString>> files =
        Q27AudioUnit::kitFolderFiles(folder.path(), &failure, Q27AudioUnit::FileOrder::asListed);
    if (!files)
        throw HostFailure(QStringLiteral("kit folder %1 cannot be read (%2)")
                              .arg(shown, QString::fromLocal8Bit(failure.message().c_str())));
    if (files->empty())
        throw HostFailure(QStringLiteral("kit folder %1 holds no WAV, AIFF or CAF file").arg(shown));
}

// Every file the render may read: the MIDI file and the files of the kit it plays.
std::vector<QString> renderInputs(const RenderOptions& options, const QtPath& midi, const QtPath* kitFolder) {
    std::vector<QString> inputs{midi.path()};
    const auto addKit = [&](const QString& folder) {
        if (folder.isEmpty()) return;
        const auto files = Q27AudioUnit::kitFolderFiles(folder, nullptr, Q27AudioUnit::FileOrder::asListed);
        if (files) inputs.insert(inputs.end(), files->begin(), files->end());
    };
    if (kitFolder) {
        addKit(kitFolder->path());
    } else if (options.preset) {
        addKit(stockKitFolder(static_cast<std::size_t>(*options.preset)));
    } else { // the companion app's kit, or the stock kit the unit falls back to
        if (const auto json = Q27AUShared::kitJSONURL()) inputs.push_back(*json);
        if (const auto samples = Q27AUShared::samplesURL()) {
            const QDir dir(*samples);
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
                inputs.push_back(dir.filePath(name));
        }
        addKit(stockKitFolder(0));
    }
    return inputs;
}

// Writing over a file the render reads would destroy it: the same file under any name (a link, a
// hard link) is refused.
void refuseInputAsOutput(const NativePath& output, const std::vector<QString>& inputs) {
    struct stat target {};
    if (::stat(output.bytes.constData(), &target) != 0) return; // nothing there yet
    for (const QString& input : inputs) {
        struct stat info {};
        if (::stat(QFile::encodeName(input).constData(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            throw HostFailure(
                QStringLiteral("cannot write %1: it is one of the render's inputs").arg(output.shown()));
    }
}

// Asks the unit for the kit the options name; none named: the unit's own choice at allocation.
void askForKit(Q27AudioUnit& unit, const RenderOptions& options, const QtPath* kitFolder) {
    if (options.preset) {
        const auto presets = unit.factoryPresets();
        unit.setCurrentPreset(presets.at(static_cast<std::size_t>(*options.preset)));
    } else if (kitFolder) {
        unit.loadKit(QDir(kitFolder->path()).absolutePath(),
                     text::uppercased(QFileInfo(options.kitFolder->shown()).fileName()));
    }
}

} // namespace

void renderOffline(const RenderOptions& options) {
    const int rate = options.rate;
    const NativePath midiFile = midiPath(options);
    const QtPath midiPin(midiFile);
    const MidiFileTimeline midi = readMidi(midiFile, midiPin, rate);

    const auto maximumFrames = static_cast<std::int64_t>(kMaximumSeconds * rate);
    if (!options.seconds && midi.lengthFrames() > maximumFrames)
        throw HostFailure("the MIDI file lasts longer than an hour; give --seconds to render part of it");
    std::optional<QtPath> kitFolder;
    if (options.kitFolder) {
        kitFolder.emplace(*options.kitFolder);
        checkKitFolder(*options.kitFolder, *kitFolder);
    } else if (options.preset) {
        checkStockKit(static_cast<std::size_t>(*options.preset));
    } else if (!Q27AUShared::readKit()) {
        checkStockKit(0); // what the unit falls back to without the companion app's kit
    }
    const QtPath* kit = kitFolder ? &*kitFolder : nullptr;
    refuseInputAsOutput(options.output, renderInputs(options, midiPin, kit));

    HostClock clock;
    clock.tempo = options.tempo.value_or(midi.tempo().value_or(120));
    clock.moving = options.rolling;

    // A kit named on the command line is the one to render: the companion app's kit must not take over.
    if (options.preset || options.kitFolder) Q27AudioUnit::followsApp = false;
    const auto block = static_cast<std::int64_t>(options.block);
    HostedUnit hosted(rate, static_cast<AUAudioFrameCount>(block), clock);
    const std::int64_t totalFrames =
        options.seconds ? std::llround(*options.seconds * rate)
                        : midi.lengthFrames() + std::llround(hosted.unit().tailTime() * rate);
    WavWriter output(options.output, rate, options.format, totalFrames);

    const Q27AudioUnit::KitMark beforeAsking = hosted.unit().kitMark();
    askForKit(hosted.unit(), options, kit); // before allocation, which then adds no kit of its own
    hosted.allocate();
    // The kit asked for is the one rendered: a failed kit ends the render, though the unit may put the
    // stock kit in for the companion app's.
    const Q27AudioUnit::KitOutcome kitLoad = hosted.unit().waitForKit(beforeAsking, kKitStall);
    if (kitLoad.kitFailed) throw HostFailure("no kit was loaded: " + kitLoad.problem);
    if (!kitLoad.table)
        throw HostFailure(QStringLiteral("no kit was loaded: its loading made no progress for %1 s")
                              .arg(kKitStall.count()));

    UnitDriver driver(hosted.renderBlock(), static_cast<AUAudioFrameCount>(block), rate, clock, 16);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));

    // The unit takes MIDI at the start of a render call, so a call starts at every event's frame and
    // each note sounds from its own frame, whatever the block size.
    MidiFileTimeline::Events events = midi.events();
    std::optional<MidiFileTimeline::Event> next = events.next();
    for (std::int64_t start = 0; start < totalFrames;) {
        for (; next && next->frame <= start; next = events.next()) {
            driver.reserveMidi(driver.queuedMidi() + 1);
            driver.addMidi(0, next->bytes);
        }
        const std::int64_t until = next ? std::min(next->frame, totalFrames) : totalFrames;
        const std::int64_t frames = std::min(block, until - start);
        const AUAudioUnitStatus status =
            driver.render(static_cast<AUAudioFrameCount>(frames), left.data(), right.data(),
                          std::nullopt); // not played in real time
        if (status != noErr)
            throw HostFailure(QStringLiteral("the instrument failed to render (status %1)").arg(status));
        output.write(left.data(), right.data(), static_cast<std::uint32_t>(frames));
        start += frames;
    }
    output.commit();
}

} // namespace q27::host
