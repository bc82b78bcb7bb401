#include "Q27AU/engine/Q27AudioUnit.h"

#include "Q27AU/engine/AudioLoading.h"
#include "Q27AU/engine/PadBaking.h"
#include "Q27AU/engine/Q27AUShared.h"
#include "Q27AU/engine/Q27KitMirror.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace q27 {

namespace {

constexpr AUAudioUnitBus::Format kStartFormat{.sampleRate = 48000, .channelCount = 2};

// A pad's name from its file: leading numbers (and then leading underscores) go, underscores become
// spaces, all in capitals.
QString padName(const QString& file) {
    const QList<uint> stem =
        QFile::decodeName(std::filesystem::path(QFile::encodeName(file).toStdString()).stem().c_str())
            .toUcs4();
    auto first = stem.begin();
    if (first != stem.end() && text::isNumeric(*first)) {
        first = std::find_if(first, stem.end(), [](uint c) { return !text::isNumeric(c); });
        first = std::find_if(first, stem.end(), [](uint c) { return c != '_'; });
    }
    QString name = QString::fromUcs4(
        reinterpret_cast<const char32_t*>(stem.constData()) + (first - stem.begin()), stem.end() - first);
    return text::uppercased(name.replace('_', ' '));
}

// Stock kit `index`'s folder in the bundle; absent, and logged, when the bundle has no resources.
std::optional<QString> stockKitFolder(std::size_t index) {
    const std::optional<QString> resources = paths::resourcesDir();
    if (!resources) {
        Q27AUShared::log().error("factory kit %ld: no stock kit folder in the bundle",
                                 static_cast<long>(index));
        return std::nullopt;
    }
    return *resources + "/StockKits/" + QString::fromUtf8(Q27AudioUnit::stockKitFolders.at(index).folder) +
           "/";
}

// Why a kit plays nothing: the first of its files that failed and why, or that it names no pad.
QString nothingPlays(const QString& kit, const QString& firstFailure) {
    if (firstFailure.isEmpty()) return kit + " has no pad to play";
    return "no audio file of " + kit + " could be read: " + firstFailure;
}

} // namespace

const std::array<QString, 8>& Q27AudioUnit::factoryKitNames() {
    static const std::array<QString, 8> names = [] {
        std::array<QString, 8> upper;
        for (std::size_t i = 0; i < stockKitFolders.size(); ++i)
            upper[i] = text::uppercased(QString::fromUtf8(stockKitFolders[i].name));
        return upper;
    }();
    return names;
}

CreatedUnit<Q27AudioUnit> Q27AudioUnit::create(const AudioComponentDescription& description) {
    auto unit = std::make_shared<Q27AudioUnit>(Passkey{}, description);
    if (const AUAudioUnitStatus status = unit->addOutputBus(kStartFormat, {kStartFormat.channelCount});
        status != noErr)
        return {nullptr, status};
    return {std::move(unit), noErr};
}

Q27AudioUnit::Q27AudioUnit(Passkey, const AudioComponentDescription& description)
    : AudioUnitBase(description) {
    setMaximumFramesToRender(kMaximumFramesToRender);
    // The first logger made sets up Qt's logging, which reads its settings through Qt objects: that
    // gives the thread Qt's thread data, and the first thread to have it becomes Qt's main thread.
    // The unit's threads log, so it is made here, on the host's thread, before any of them can.
    Q27AUShared::log();
}

Q27AudioUnit::~Q27AudioUnit() = default;

std::vector<AUAudioUnitPreset> Q27AudioUnit::factoryPresets() const {
    std::vector<AUAudioUnitPreset> presets;
    for (std::size_t i = 0; i < factoryKitNames().size(); ++i)
        presets.push_back({static_cast<std::int64_t>(i), factoryKitNames()[i].toStdString()});
    return presets;
}

void Q27AudioUnit::setCurrentPreset(std::optional<AUAudioUnitPreset> preset) {
    const bool stockKit = preset && preset->number >= 0 && preset->number < std::ssize(stockKitFolders);
    const std::size_t index = stockKit ? static_cast<std::size_t>(preset->number) : 0;
    AudioUnitBase::setCurrentPreset(std::move(preset));
    if (stockKit) loadStockKit(index);
}

AUAudioUnitStatus Q27AudioUnit::prepareRenderResources() {
    const AUAudioUnitBus::Format& format = outputBusses()[0].format();
    state_.setSampleRate(format.sampleRate);
    if (musicalContextBlock()) state_.musicalContext = musicalContextBlock();
    if (transportStateBlock()) state_.transportState = transportStateBlock();
    try {
        state_.scratch.emplace(format.channelCount, maximumFramesToRender());
    } catch (const std::exception&) { // too many frames to hold
        return kAudioUnitErr_FailedInitialization;
    }

    const bool published = followsApp && Q27AUShared::readKit().has_value();
    const bool empty = !table()->hasAnyPad();
    Q27AUShared::log().info("allocate: group=%s published=%s empty=%s",
                            qUtf8Printable(Q27AUShared::containerURL().value_or("nil")),
                            published ? "true" : "false", empty ? "true" : "false");
    if (published) {
        mirror_.reset(); // one follower at a time
        mirror_ = std::make_unique<Q27KitMirror>(
            [unit = weak_from_this()](std::shared_ptr<const PadTable> table, const QString& firstFailure) {
                applyMirroredTable(unit, std::move(table), firstFailure);
            });
    } else if (!kitAsked_.load() && empty) {
        loadStockKit(0);
    }
    return noErr;
}

void Q27AudioUnit::releaseRenderResources() {
    mirror_.reset();
    state_.scratch.reset();
    state_.kernel.reset();
}

AUInternalRenderBlock Q27AudioUnit::internalRenderBlock() {
    return [state = &state_](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                             AUAudioFrameCount frameCount, std::int64_t, AudioBufferList* outputData,
                             const AURenderEvent* events, const AURenderPullInputBlock*) {
        return state->render(frameCount, outputData, events, timestamp);
    };
}

void Q27AudioUnit::loadKit(const QString& folder, const QString& name) {
    {
        std::lock_guard lock(kitMutex_);
        ++pendingLoads_;
    }
    queueLoad(folder, name);
}

void Q27AudioUnit::queueLoad(const QString& folder, const QString& name) {
    kitAsked_.store(true);
    loadQueue_.async([unit = weak_from_this(), folder, name] { readKitFolder(unit, folder, name); });
}

Q27AudioUnit::KitMark Q27AudioUnit::kitMark() const {
    std::lock_guard lock(kitMutex_);
    return kitMark_;
}

Q27AudioUnit::KitOutcome Q27AudioUnit::waitForKit(KitMark since, std::chrono::milliseconds stall) const {
    // Progress is looked at this often; any change gives the load another `stall` to go on.
    constexpr std::chrono::milliseconds kLook{100};
    std::uint64_t progress = loadProgress();
    KitMark seen = since;
    auto deadline = std::chrono::steady_clock::now() + stall;
    std::unique_lock lock(kitMutex_);
    while (true) {
        const bool failed = kitMark_.failedLoads > since.failedLoads;
        if (kitMark_.installs > since.installs) return {table(), failed, failed ? kitFailure_ : loadProblem_};
        if (failed && pendingLoads_ == 0) return {nullptr, true, kitFailure_};
        const auto now = std::chrono::steady_clock::now();
        if (const std::uint64_t moved = loadProgress();
            moved != progress || kitMark_.failedLoads != seen.failedLoads) {
            progress = moved;
            seen = kitMark_;
            deadline = now + stall;
        }
        if (now >= deadline) return {nullptr, false, {}};
        kitChanged_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kLook, deadline - now));
    }
}

std::optional<std::vector<QString>> Q27AudioUnit::kitFolderFiles(const QString& folder,
                                                                 std::error_code* failure, FileOrder order) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto failed = [&] {
        if (failure) *failure = error;
        return std::nullopt;
    };
    fs::directory_iterator entry(QFile::encodeName(folder).toStdString(), error);
    if (error) return failed();
    std::vector<QString> files;
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        const QString extension = QFile::decodeName(entry->path().extension().c_str()).toLower();
        if (extension != ".wav" && extension != ".aif" && extension != ".aiff" && extension != ".caf")
            continue;
        // A FIFO or a device by an audio name would stall the load; a link counts by what it names.
        std::error_code kind;
        if (entry->is_regular_file(kind)) files.push_back(QFile::decodeName(entry->path().c_str()));
    }
    if (error) return failed();
    if (order == FileOrder::asListed) return files;
    // Numbers compare by value, as a file browser shows them; names the order finds equal (differing
    // only in case, say) keep a fixed order among them.
    const auto name = [](const QString& path) { return path.mid(path.lastIndexOf('/') + 1); };
    std::ranges::sort(files, [&](const QString& a, const QString& b) {
        const QString nameA = name(a), nameB = name(b);
        if (text::naturalLess(nameA, nameB)) return true;
        if (text::naturalLess(nameB, nameA)) return false;
        return nameA < nameB;
    });
    return files;
}

void Q27AudioUnit::loadFactoryKit(std::int64_t index) {
    if (index >= 0 && index < std::ssize(stockKitFolders)) loadStockKit(static_cast<std::size_t>(index));
}

void Q27AudioUnit::loadStockKit(std::size_t index) {
    if (const std::optional<QString> folder = stockKitFolder(index))
        loadKit(*folder, factoryKitNames()[index]);
}

// The unit is held only to hand over the outcome, never while files are read: a unit its host lets go
// during a load goes then, on the host's thread, whose release waits for this queue to drain; a load
// for a unit that is gone stops at its next file.
void Q27AudioUnit::readKitFolder(const std::weak_ptr<Q27AudioUnit>& weakUnit, const QString& folder,
                                 const QString& name) {
    const auto& log = Q27AUShared::log();
    const auto unitGone = [&] { log.info("kit %s: the unit is gone", qUtf8Printable(name)); };
    if (weakUnit.expired()) return unitGone();
    // Every way out tells a waiter how the load ended: with the table installed, or failed.
    const auto fail = [&](const QString& problem) {
        if (const auto unit = weakUnit.lock())
            unit->endLoad(nullptr, problem);
        else
            unitGone();
    };
    const QString kit = QStringLiteral("the kit \"%1\"").arg(name);
    std::error_code listing;
    const auto files = kitFolderFiles(folder, &listing);
    if (!files)
        return fail(QStringLiteral("the folder of %1 could not be read (%2)")
                        .arg(kit, QString::fromLocal8Bit(listing.message().c_str())));
    if (files->empty()) return fail(QStringLiteral("no samples in the folder of %1").arg(kit));

    auto table = std::make_shared<PadTable>();
    table->name = name.toStdString();
    FactoryURLs urls;
    QString firstFailure;
    const PadSettings neutral; // plays the file unchanged, at gain 1, as a one-shot
    for (std::size_t k = 0; k < std::min<std::size_t>(files->size(), kPadCount); ++k) {
        if (weakUnit.expired()) return unitGone();
        // Files 1-4 fill the bottom row from the left, 5-8 the row above, and so on.
        const auto slot = static_cast<std::size_t>(padIndexOfPrintedNumber(static_cast<int>(k) + 1));
        const QString& file = (*files)[k];
        QString refusal;
        table->pads[slot] = buildPadBuffer(file, neutral, &refusal);
        if (!table->pads[slot] && firstFailure.isEmpty()) firstFailure = file + ": " + refusal;
        table->names[slot] = padName(file).toStdString();
        table->files[slot] = file.toStdString();
        urls[slot] = file;
        noteLoadProgress();
    }
    const auto unit = weakUnit.lock();
    if (!unit) return unitGone();
    {
        std::lock_guard guard(unit->urlsMutex_);
        unit->factoryURLs_ = std::move(urls);
    }
    const bool plays = table->hasAnyPad();
    unit->endLoad(std::move(table), plays ? firstFailure : nothingPlays(kit, firstFailure));
}

void Q27AudioUnit::endLoad(std::shared_ptr<const PadTable> table, const QString& problem) {
    if (table) return installTable(std::move(table), problem);
    {
        std::lock_guard lock(kitMutex_);
        --pendingLoads_;
        countFailedKit(problem);
    }
    kitChanged_.notify_all();
}

void Q27AudioUnit::countFailedKit(const QString& problem) {
    kitFailure_ = problem;
    ++kitMark_.failedLoads;
    Q27AUShared::log().error("kit failed: %s", qUtf8Printable(problem));
}

void Q27AudioUnit::install(std::shared_ptr<const PadTable> table) {
    installTable(std::move(table), std::nullopt);
}

void Q27AudioUnit::installTable(std::shared_ptr<const PadTable> table,
                                const std::optional<QString>& endsLoadWith) {
    if (!table) table = PadTable::empty();
    state_.kernel.setTable(table);
    // A table without a pad that plays still goes in, its names showing what was asked for; to a waiter
    // its kit has failed.
    const bool plays = table->hasAnyPad();
    {
        std::lock_guard lock(kitMutex_);
        if (plays) ++kitMark_.installs;
        if (endsLoadWith) {
            --pendingLoads_;
            if (plays)
                loadProblem_ = *endsLoadWith;
            else
                countFailedKit(*endsLoadWith);
        }
    }
    kitChanged_.notify_all();
    std::shared_ptr<const TableChanged> callback;
    {
        std::lock_guard guard(callbackMutex_);
        callback = onTableChanged_;
    }
    if (callback && *callback) (*callback)(std::move(table));
}

void Q27AudioUnit::setOnTableChanged(TableChanged callback) {
    auto next = std::make_shared<const TableChanged>(std::move(callback));
    std::lock_guard guard(callbackMutex_);
    onTableChanged_.swap(next);
    // The replaced callback goes with `next` after unlocking, or with the install still running it.
}

QString Q27AudioUnit::kitName() const {
    return QString::fromStdString(table()->name);
}

Q27AudioUnit::FactoryURLs Q27AudioUnit::factoryURLs() const {
    std::lock_guard guard(urlsMutex_);
    return factoryURLs_;
}

void Q27AudioUnit::stageHostPattern(int steps, std::span<const HostPattern::Hit> events) {
    state_.stageHostPattern(steps, events);
}

void Q27AudioUnit::applyMirroredTable(const std::weak_ptr<Q27AudioUnit>& weakUnit,
                                      std::shared_ptr<const PadTable> table, const QString& firstFailure) {
    std::shared_ptr<Q27AudioUnit> unit = weakUnit.lock();
    if (!unit) return;
    if (table && table->hasAnyPad()) {
        unit->install(std::move(table));
    } else {
        Q27AUShared::log().error("mirror: empty kit — falling back to the stock kit");
        const QString kit = QStringLiteral("the companion app's kit \"%1\"")
                                .arg(QString::fromStdString(table ? table->name : std::string()));
        // A waiter hears of the failed kit and of its stand-in's load in one step, so it waits for the
        // stand-in rather than ending between the two.
        const std::optional<QString> stock = stockKitFolder(0);
        {
            std::lock_guard lock(unit->kitMutex_);
            unit->countFailedKit(nothingPlays(kit, firstFailure));
            if (stock) ++unit->pendingLoads_;
        }
        unit->kitChanged_.notify_all();
        if (stock) unit->queueLoad(*stock, factoryKitNames()[0]);
    }
    // The unit owns the mirror, which must not be destroyed from inside its own apply: should this be
    // the last reference, let it go on the load queue instead.
    SerialQueue& queue = unit->loadQueue_;
    queue.async([last = std::move(unit)] {});
}

} // namespace q27
