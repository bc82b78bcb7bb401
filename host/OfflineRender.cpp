#include "host/OfflineRender.h"

#include "Q27AU/engine/Q27AUShared.h"
#include "host/HostFailure.h"
#include "host/HostedUnit.h"
#include "host/MidiFileTimeline.h"
#include "host/UnitDriver.h"
#include "host/WavWriter.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace q27::host {

namespace {

// Long enough for a companion kit to be read and baked; a kit that never comes is an error.
constexpr std::chrono::seconds kKitTimeout{30};

QString midiPath(const RenderOptions& options) {
    if (options.midi) return *options.midi;
    const std::optional<QString> resources = paths::resourcesDir();
    const QString demo = resources ? *resources + "/demo/demo-groove.mid" : QString();
    if (demo.isEmpty() || !QFileInfo::exists(demo))
        throw HostFailure("the demo groove is missing from the resources; give --midi FILE.mid");
    return demo;
}

MidiFileTimeline readMidi(const QString& path, int sampleRate) {
    // Another program's file: never a FIFO that blocks, never more than a MIDI file can hold.
    const OutsideFileRead read = readOutsideFile(path, outside_file_limit::kMidi);
    if (!read.ok()) throw HostFailure(QStringLiteral("cannot read %1").arg(read.reason));
    auto timeline = MidiFileTimeline::read(read.bytes, sampleRate);
    if (!timeline)
        throw HostFailure(
            QStringLiteral("%1 is not a Standard MIDI File with quarter-note timing").arg(path));
    return std::move(*timeline);
}

// The unit reports a kit it cannot load only to its log, and then installs nothing: say what is
// missing before asking for it.
void checkStockKit(std::size_t index) {
    const std::optional<QString> resources = paths::resourcesDir();
    const QString folder = QString::fromUtf8(Q27AudioUnit::stockKitFolders.at(index).folder);
    if (!resources || !QFileInfo(*resources + "/StockKits/" + folder).isDir())
        throw HostFailure(QStringLiteral("the stock kit \"%1\" is missing from the resources").arg(folder));
}

void checkKitFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists()) throw HostFailure(QStringLiteral("kit folder %1 does not exist").arg(folder));
    if (!info.isDir()) throw HostFailure(QStringLiteral("kit folder %1 is not a folder").arg(folder));
    const std::optional<std::vector<QString>> files = Q27AudioUnit::kitFolderFiles(folder);
    if (!files) throw HostFailure(QStringLiteral("kit folder %1 cannot be read").arg(folder));
    if (files->empty())
        throw HostFailure(QStringLiteral("kit folder %1 holds no WAV, AIFF or CAF file").arg(folder));
}

// Asks the unit for the kit the options name; none named: the unit's own choice at allocation.
void askForKit(Q27AudioUnit& unit, const RenderOptions& options) {
    if (options.preset) {
        const auto presets = unit.factoryPresets();
        unit.setCurrentPreset(presets.at(static_cast<std::size_t>(*options.preset)));
    } else if (options.kitFolder) {
        unit.loadKit(QDir(*options.kitFolder).absolutePath(),
                     text::uppercased(QFileInfo(*options.kitFolder).fileName()));
    }
}

} // namespace

void renderOffline(const RenderOptions& options) {
    const int rate = options.rate;
    const MidiFileTimeline midi = readMidi(midiPath(options), rate);

    const auto maximumFrames = static_cast<std::int64_t>(kMaximumSeconds * rate);
    if (!options.seconds && midi.lengthFrames() > maximumFrames)
        throw HostFailure("the MIDI file lasts longer than an hour; give --seconds to render part of it");
    if (options.kitFolder)
        checkKitFolder(*options.kitFolder);
    else if (options.preset)
        checkStockKit(static_cast<std::size_t>(*options.preset));
    else if (!Q27AUShared::readKit())
        checkStockKit(0); // what the unit falls back to without the companion app's kit

    HostClock clock;
    clock.tempo = options.tempo.value_or(midi.tempo().value_or(120));
    clock.moving = options.rolling;

    // A kit named on the command line is the one to render: the companion app's kit must not take over.
    if (options.preset || options.kitFolder) Q27AudioUnit::followsApp = false;
    HostedUnit hosted(rate, static_cast<AUAudioFrameCount>(options.block), clock);
    const std::int64_t totalFrames =
        options.seconds ? std::llround(*options.seconds * rate)
                        : midi.lengthFrames() + std::llround(hosted.unit().tailTime() * rate);
    WavWriter output(options.output, rate, options.format, totalFrames);

    askForKit(hosted.unit(), options); // before allocation, which then adds no kit of its own
    hosted.allocate();
    const std::shared_ptr<const PadTable> kit = hosted.waitForInstall(kKitTimeout);
    if (!kit) throw HostFailure(QStringLiteral("no kit was loaded within %1 s").arg(kKitTimeout.count()));
    if (!kit->hasAnyPad())
        throw HostFailure(QStringLiteral("no audio file of the kit \"%1\" could be read")
                              .arg(QString::fromStdString(kit->name)));

    const auto block = static_cast<std::int64_t>(options.block);
    UnitDriver driver(hosted.renderBlock(), static_cast<AUAudioFrameCount>(block), rate, clock, 16);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));

    MidiFileTimeline::Events events = midi.events();
    std::optional<MidiFileTimeline::Event> next = events.next();
    for (std::int64_t start = 0; start < totalFrames; start += block) {
        const std::int64_t frames = std::min(block, totalFrames - start);
        for (; next && next->frame < start + frames; next = events.next()) {
            driver.reserveMidi(driver.queuedMidi() + 1);
            driver.addMidi(static_cast<std::uint32_t>(next->frame - start), next->bytes);
        }
        const AUAudioUnitStatus status =
            driver.render(static_cast<AUAudioFrameCount>(frames), left.data(), right.data());
        if (status != noErr)
            throw HostFailure(QStringLiteral("the instrument failed to render (status %1)").arg(status));
        output.write(left.data(), right.data(), static_cast<std::uint32_t>(frames));
    }
    output.commit();
}

} // namespace q27::host
