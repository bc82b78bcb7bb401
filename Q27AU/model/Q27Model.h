#pragma once
#include "Q27AU/model/PadData.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/PatternStore.h"
#include "platform/StoredFile.h"
#include "platform/UserDefaults.h"
#include "platform/rt/RenderThread.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace q27 {

// The model behind every screen: ten banks of sixteen pads, the bank names, the current bank, the
// master volume, the tempo and the pattern store. Lives on the main thread (its setters assert it);
// its files are written synchronously there. changed() is announced once one of its own fields has
// really changed, and again for every change of the pattern store. Pads announce their own changes,
// and padChanged() relays each of them, so one connection follows all 160 pads.
//
// Other instances (another plug-in in the session, q27 beside it) keep the same files and defaults.
// A save replaces only what this model changed (its pads, its bank names) in what is stored now, and
// twice a second the model takes what the others saved, except where it holds changes of its own
// not yet saved. A save that failed is made again with the next one and when the model goes away.
class Q27Model : public QObject {
    Q_OBJECT

public:
    static constexpr int bankCount = 10;

    // Reads the defaults, restores the pads from the state file and builds the pattern store.
    explicit Q27Model(std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                      QObject* parent = nullptr);
    ~Q27Model() override;

    // Ten banks of sixteen pads, made once: pad i of bank b has bankIndex b and padIndex i.
    const std::vector<std::vector<PadSlot*>>& banks() const { return banks_; }
    const QStringList& bankNames() const { return bankNames_; }
    std::int64_t currentBankIndex() const { return currentBankIndex_; }
    float masterVolume() const { return masterVolume_; }
    double bpm() const { return bpm_; }

    // A name outside the ten banks is ignored. Only saveBankNames() stores the names.
    void setBankName(std::int64_t bank, QString name);
    void setCurrentBankIndex(std::int64_t index);
    void setMasterVolume(float volume);
    void setBpm(double bpm);

    QString currentBankLetter() const; // "A" ... "J"
    QString currentBankName() const;   // "" when the current index has no name
    static QString bankLetter(std::int64_t bank);
    // The bank's pads whose sample URL is set, whether or not the file is still there; 0 outside the
    // ten banks.
    std::int64_t loadedPadCount(std::int64_t bank) const;

    // Empties the pad, removes its copied sample when no other pad uses the same file, saves.
    void clearPad(PadSlot& pad);
    // Empties the pad and saves, leaving its sample file where it is, so that the removal can still be
    // taken back; answers the file the pad held.
    std::optional<QString> clearPadKeepingSample(PadSlot& pad);
    // Removes a sample copied into the Samples folder unless a pad of any bank still refers to the
    // same file. Files anywhere else are never removed.
    void removeSampleIfUnused(const QString& url);
    // Lays n equal slices of the pad's trimmed region over the first min(n, 16) pads of its bank,
    // then saves. Nothing happens without a sample or with n <= 0.
    void chop(PadSlot& pad, std::int64_t n);

    PatternStore& patternStore() { return *patternStore_; }
    // The hits of the bank's current slot.
    std::vector<PatternEvent> events(std::int64_t bank) const;
    // Adds a hit to the bank's current slot, the step wrapped into the slot's length, unless that
    // step and pad are already there; saves the patterns.
    void addEvent(std::int64_t bank, std::int64_t step, std::int64_t pad);

    // Documents/Projects/<project>/state.json, read only while state.json does not exist.
    QString legacyStateURL() const;
    // Writes the record of every pad that holds a sample, or whose sample was missing when it was
    // restored, to state.json, whole and atomically. When another instance saved the file since this
    // model last read or wrote it, only the pads changed here replace theirs (a pad emptied here
    // loses its record) and the other pads take that instance's records. Answers whether it wrote;
    // a failure is logged and the pads in memory stay as they are.
    bool saveState();
    // Restores the pads from state.json (or the legacy file while state.json is missing). A
    // state.json that cannot be read or decoded restores nothing and is kept aside before the next
    // save replaces it.
    void loadState();
    // Stores the names changed here since they were last stored or taken from the defaults.
    void saveBankNames();
    // Takes what other instances stored since: tempo, level, bank names, pads, patterns, lit slots
    // and links, leaving whatever this model changed and has not saved. Runs on a timer; tests call
    // it directly.
    void followOtherInstances();

    // Writes the companion app's kit into the current bank (files, names, every setting of the
    // pads it names) without saving. False, with nothing changed, when there is no readable kit.
    bool loadSharedKit();
    // Writes the unit's own kit into the current bank: only files and names change; a missing
    // entry counts as no file and no name. Not saved.
    void applyFactoryKit(const std::vector<std::optional<QString>>& urls, const QStringList& names,
                         const QString& name);

signals:
    void changed();
    // After any pad's own changed(), naming the pad.
    void padChanged(PadSlot* pad);

private:
    template <typename T, typename U> void assign(T& field, U&& value) {
        Q27_ASSERT_MAIN_THREAD();
        if (field == value) return;
        field = std::forward<U>(value);
        emit changed();
    }
    // Every pad of the model is made here, so each one's changes are relayed by padChanged().
    PadSlot* makePad(int bank, int pad);
    // The pad's record in state.json: none for a pad without a sample or missing sample.
    static std::optional<PadData> recordOf(const PadSlot& pad);
    std::vector<std::optional<PadData>> records() const; // every pad's, bank by bank
    // Gives every pad that has not changed here since state.json last matched it what the records
    // say (the last record of a pad wins; a pad without a record is emptied).
    void adoptRecords(const std::vector<PadData>& records);
    void followDefaults();

    std::shared_ptr<UserDefaults> defaults_;
    StoredFile stateFile_;
    std::vector<std::vector<PadSlot*>> banks_;
    QStringList bankNames_;
    std::int64_t currentBankIndex_ = 0;
    float masterVolume_ = 0.8f;
    double bpm_ = 120;
    std::unique_ptr<PatternStore> patternStore_;

    // What the stores held when this model last read or wrote them: a field that differs from its
    // stored value was changed here and not yet saved, so another instance's value does not replace it.
    std::vector<std::optional<PadData>> storedRecords_; // bank by bank; none when state.json has none
    QStringList storedBankNames_;
    double storedBpm_ = 120;
    float storedMasterVolume_ = 0.8f;
    bool stateSaveOwed_ = false; // the last save of state.json failed
    QTimer followTimer_;
};

} // namespace q27
