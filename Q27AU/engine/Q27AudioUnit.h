#pragma once
#include "Q27AU/engine/realtime/HostPattern.h"
#include "Q27AU/engine/realtime/PadBuffer.h"
#include "Q27AU/engine/realtime/RenderState.h"
#include "platform/Dispatch.h"
#include "platform/au/AudioUnitBase.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace q27 {

class Q27KitMirror;

// The instrument as a host sees it: one stereo output bus, no input, no parameters, a 4 s tail, the
// eight stock kits as factory presets, and the render block of the render state. It also owns kit
// loading: stock kits and folders of audio files on its serial load queue, and the companion app's kit
// through a mirror while render resources are allocated. Every new table reaches the kernel by one
// exchange, after which onTableChanged hears of it.
//
// Always owned by a std::shared_ptr (see create()): queued loads and the mirror hold it weakly, so a
// unit released meanwhile is simply gone for them.
class Q27AudioUnit final : public AudioUnitBase, public std::enable_shared_from_this<Q27AudioUnit> {
    struct Passkey {};

public:
    // The instrument as hosts find it: a music device of the product's own codes.
    static constexpr AudioComponentDescription componentDescription{
        .componentType = fourCharCode("aumu"),
        .componentSubType = fourCharCode("q27p"),
        .componentManufacturer = fourCharCode("Q27x"),
    };
    struct StockKit {
        const char* folder; // under StockKits in the resources
        const char* name;
    };
    static constexpr std::array<StockKit, 8> stockKitFolders{{
        {"Kit 1 - DIRIVO", "DIRIVO"},
        {"Kit 2 - TRUST FALL", "TRUST FALL"},
        {"Kit 3 - CALL NOW", "CALL NOW"},
        {"Kit 4 - LUNCHBOX", "LUNCHBOX"},
        {"Kit 5 - WOW & FLUTTER", "WOW & FLUTTER"},
        {"Kit 6 - SCALPEL", "SCALPEL"},
        {"Kit 7 - RIDE OR DIE", "RIDE OR DIE"},
        {"Kit 8 - COBALT", "COBALT"},
    }};
    // The stock kits' names, uppercased.
    static const std::array<QString, 8>& factoryKitNames();

    // The unit follows the companion app's published kit. Nothing in the program turns it off.
    static inline bool followsApp = true;

    // The file behind each pad of the last folder or stock kit loaded (absent for an empty pad).
    using FactoryURLs = std::array<std::optional<QString>, kPadCount>;
    // Told of every installed table, on the installing thread (a load or mirror thread).
    using TableChanged = std::function<void(std::shared_ptr<const PadTable>)>;

    // The unit with its bus at 48 kHz stereo, 4096 frames per call at most and no kit.
    static CreatedUnit<Q27AudioUnit> create(const AudioComponentDescription& description);
    Q27AudioUnit(Passkey, const AudioComponentDescription& description);
    ~Q27AudioUnit() override;

    // --- the host's interface
    double tailTime() const override { return 4.0; }
    // A new list on every read: number 0-7, name from factoryKitNames().
    std::vector<AUAudioUnitPreset> factoryPresets() const override;
    // Stores the preset; numbers 0-7 then load that stock kit, others are only stored.
    void setCurrentPreset(std::optional<AUAudioUnitPreset> preset) override;
    AUInternalRenderBlock internalRenderBlock() override;

    // --- the rest of the program
    // Any thread. Reads the folder's audio files on the load queue and installs them as a kit.
    void loadKit(const QString& folder, const QString& name);
    // The audio files (regular files named wav, aif, aiff, caf, hidden ones included) of a folder in
    // the order a load places them, all of them though a load takes only the first sixteen. Absent when the
    // folder cannot be listed (why in `failure`, when given). Lets a caller tell a folder that will
    // never install from one still loading. A caller that only asks which files are there takes them
    // in the folder's own order, without the collation the load's order costs.
    enum class FileOrder { asLoaded, asListed };
    static std::optional<std::vector<QString>> kitFolderFiles(const QString& folder,
                                                              std::error_code* failure = nullptr,
                                                              FileOrder order = FileOrder::asLoaded);

    // Where the unit's kit loading stands, to wait from: taken before asking for a kit. A kit counts
    // as come only with a pad that plays; one whose every file fails is a failed kit, though its
    // table (names, files) still goes in.
    struct KitMark {
        std::uint64_t installs = 0;    // tables installed with a pad that plays
        std::uint64_t failedLoads = 0; // kits (folder, stock or the companion app's) that ended without one
    };
    // What came of the kit asked for since a mark.
    struct KitOutcome {
        // The table installed, with a pad that plays; null when none was.
        std::shared_ptr<const PadTable> table;
        // A kit ended without a pad that plays since the mark; `table` is then what came after it, if
        // anything (the stock kit that stands in for the companion app's kit, or a kit asked for later).
        bool kitFailed = false;
        // Why the kit failed last (its folder, or its first file and why); else the first file of
        // `table` that could not be read and why; or empty.
        QString problem;
    };
    KitMark kitMark() const;
    // Any thread but a load thread. Waits for a table installed after `since` for as long as loading
    // makes progress (loadProgress() moves, a load ends): ends at the install, once a kit has failed
    // since and no load is pending, or when `stall` passes without progress. A slow kit of many large
    // files is waited for whole; a stuck or failed one is not.
    KitOutcome waitForKit(KitMark since, std::chrono::milliseconds stall) const;
    // Any thread. 0-7 loads that stock kit; anything else does nothing.
    void loadFactoryKit(std::int64_t index);

    // Any thread but the render thread. Puts the table into the kernel, then calls onTableChanged with
    // it on this thread.
    void install(std::shared_ptr<const PadTable> table);
    // Any thread. Safe to call while another thread installs: an install that has already taken the
    // previous callback finishes with it.
    void setOnTableChanged(TableChanged callback);

    // Any thread but the render thread.
    std::shared_ptr<const PadTable> table() const { return state_.kernel.table(); }
    QString kitName() const;
    FactoryURLs factoryURLs() const;

    // Main thread: the pattern the step clock plays from its next call.
    void stageHostPattern(int steps, std::span<const HostPattern::Hit> events);

    // The render state the render block runs (kernel, follow flags, step handler).
    RenderState& state() noexcept { return state_; }

    // Hooks for the face; the unit installs nothing here, so neither changes the sound.
    std::function<void(float filter, float delay, float reverb, float crush, float comp)> onFX;
    std::function<void(bool following)> onFollow;

protected:
    // Allocation: takes the render rate from the output bus (silencing the kernel and forgetting its
    // waiting events), the host's blocks (a block the host has not set keeps the one the render state
    // has), makes the scratch (kAudioUnitErr_FailedInitialization when it cannot), and either starts
    // following the companion app's kit or, when no kit was asked for and no pad is loaded, loads
    // stock kit 0.
    AUAudioUnitStatus prepareRenderResources() override;
    // Deallocation: stops following the companion app's kit, drops the scratch, silences the kernel and
    // forgets its waiting events.
    void releaseRenderResources() override;

private:
    void loadStockKit(std::size_t index);
    // Queues the load of a folder already counted as pending.
    void queueLoad(const QString& folder, const QString& name);
    static void readKitFolder(const std::weak_ptr<Q27AudioUnit>& unit, const QString& folder,
                              const QString& name);
    // The end of a load asked for by loadKit(): installs its table (when there is one) and counts the
    // kit as come or failed, with what went wrong on the way.
    void endLoad(std::shared_ptr<const PadTable> table, const QString& problem);
    // A kit (a folder, a stock kit or the companion app's) has ended without a pad that plays: counted
    // for a waiter, with why, and said in the log in the same words, whatever failed. Caller holds
    // kitMutex_ and notifies.
    void countFailedKit(const QString& problem);
    // Puts the table into the kernel, then counts it, ending the load it came from when given (with its
    // problem) in the same step, then tells onTableChanged.
    void installTable(std::shared_ptr<const PadTable> table, const std::optional<QString>& endsLoadWith);
    static void applyMirroredTable(const std::weak_ptr<Q27AudioUnit>& unit,
                                   std::shared_ptr<const PadTable> table, const QString& firstFailure);

    RenderState state_;
    std::unique_ptr<Q27KitMirror> mirror_; // host thread only, while allocated
    std::atomic<bool> kitAsked_{false};

    mutable std::mutex callbackMutex_;
    std::shared_ptr<const TableChanged> onTableChanged_; // guarded by callbackMutex_

    mutable std::mutex urlsMutex_;
    FactoryURLs factoryURLs_; // guarded by urlsMutex_

    // How kit loading stands, for waitForKit(); guarded by kitMutex_.
    mutable std::mutex kitMutex_;
    mutable std::condition_variable kitChanged_;
    KitMark kitMark_;
    int pendingLoads_ = 0;
    QString loadProblem_; // of the kit that came last: its first file that could not be read
    QString kitFailure_;  // why the kit that failed last did

    // Last: the queue's thread is joined first when the unit goes, while the fields above still exist.
    SerialQueue loadQueue_{"q27au.kit.load"};
};

} // namespace q27
