#pragma once
#include "Q27AU/engine/realtime/PadGrid.h"
#include "Q27AU/model/PadData.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/PadStateFile.h"
#include "Q27AU/model/PatternStore.h"
#include "platform/UserDefaults.h"
#include "platform/rt/RenderThread.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace q27 {

// The model behind every screen: ten banks of sixteen pads, the bank names, the current bank, the
// master volume, the tempo and the pattern store. Lives on the main thread (its setters assert it);
// its files are written off it, each on a thread of its own, in the order of the saves. changed() is
// announced once one of its own fields has really changed, and again for every change of the pattern
// store. Pads announce their own changes, and padChanged() relays each of them, so one connection
// follows all 160 pads.
//
// Other instances (another plug-in in the session, q27 beside it) keep the same files and defaults.
// A save replaces only what this model changed (its pads, its bank names) in what is stored by then,
// and twice a second the model takes what the others saved, except where it holds changes of its own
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

    // Documents/Projects/<project>/state.json, read only while state.json does not exist; the first
    // save writes every pad restored from it.
    QString legacyStateURL() const;
    // Starts writing the pads changed here since state.json last matched them and returns at once. A
    // pad's record holds its file, name and settings; a pad with neither a sample nor a missing one has
    // none, so a pad emptied here loses its record. Each changed pad's record replaces that pad's in
    // the file as it is by the time of the write: the records other instances saved for other pads
    // stay, and reach this model's pads once the write is done. A pad as the kit sync left it is no
    // change of the player's (see applyFactoryKit). A failure is logged; the pads in memory stay as
    // they are, and the write is made again with the next save and when the model goes away.
    // state.json is restored when the model is made; one that cannot be read or decoded restores
    // nothing and is kept aside before the first save replaces it.
    void saveState();
    // Waits until every save and every look at other instances started so far has finished (state.json,
    // the pattern files and the defaults), then takes in what they brought (tests; the end waits on
    // its own).
    void waitForSaves();
    // Stores the names changed here since they were last stored or taken from the defaults.
    void saveBankNames();
    // Starts looking for what other instances stored since: tempo, level, bank names, pads, patterns,
    // lit slots and links. What they changed reaches the model soon after (the defaults with the next
    // look), leaving whatever this model changed and has not saved. Runs on a timer; tests call it
    // directly, then waitForSaves().
    void followOtherInstances();

    // The kit sync: the current bank shows the kit the unit plays. What it writes into a pad is no edit
    // of the player's. A pad the sync wrote and nobody changed since takes the stored record whenever
    // that says what the kit says (the same file and name, and for the companion app's kit the same
    // settings): at the sync, at a save and when following, so another instance's trims of the kit's
    // samples stay. While the stored record says otherwise (another kit, or none), the pad counts as
    // changed here and the next save writes it, unless by the time of the write the file holds a record
    // that says what the kit says. A pad the player changed before the sync stays changed. Neither
    // saves.
    //
    // Writes the companion app's kit into the current bank (files, names, every setting of the
    // pads it names). False, with nothing changed, when there is no readable kit.
    bool loadSharedKit();
    // Writes the unit's own kit into the current bank: only files and names change; a missing
    // entry counts as no file and no name. Without any file (the unit has no kit yet, as at mount) the
    // emptied pads are neither saved nor take what others store until a kit comes.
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
    // How a pad stands against state.json.
    enum class PadChange {
        none,     // as stored
        byKit,    // as the kit sync left it, which the stored record does not say
        kitless,  // emptied by a sync without a kit: neither saved nor following others
        byPlayer, // changed here
    };
    // A pad as the last kit sync left it, until it changes or takes the stored record.
    struct SyncedPad {
        padstate::KitClaim claim;
        bool kitless = false;
    };

    // Every pad of the model is made here, so each one's changes are relayed by padChanged().
    PadSlot* makePad(int bank, int pad);
    PadSlot& padAt(std::size_t index) const; // bank by bank
    // The pad's record in state.json: none for a pad without a sample or missing sample.
    static std::optional<PadData> recordOf(const PadSlot& pad);
    PadChange changeOf(std::size_t index) const;
    // The pad becomes what its stored records say, applied in order onto a new pad (none empties
    // it), and stands as stored.
    void takeStored(std::size_t index, const PadRecords& records);
    // Restores the pads from state.json, or the legacy file while state.json is missing.
    void restoreState();
    // What the writer brought: other instances' records reach every pad that has not changed here.
    void takeStateNews();
    // `write` writes the kit into the bank; see loadSharedKit().
    void syncBank(std::int64_t bank, const std::function<void()>& write,
                  const std::array<bool, kPadCount>& settingsDecided, bool kitless);
    // Takes the tempo, level and bank names the defaults hold now.
    void takeDefaults();

    std::shared_ptr<UserDefaults> defaults_;
    PadStateDocument stateFile_;
    std::vector<std::vector<PadSlot*>> banks_;
    QStringList bankNames_;
    std::int64_t currentBankIndex_ = 0;
    float masterVolume_ = 0.8f;
    double bpm_ = 120;
    std::unique_ptr<PatternStore> patternStore_;

    // What the stores held when this model last read or wrote them: a field that differs from its
    // stored value was changed here and not yet saved, so another instance's value does not replace it.
    std::vector<std::optional<PadData>> storedRecords_; // bank by bank; none when state.json has none
    std::vector<std::optional<SyncedPad>> syncedPads_;  // bank by bank
    QStringList storedBankNames_;
    double storedBpm_ = 120;
    float storedMasterVolume_ = 0.8f;
    QTimer followTimer_;
};

} // namespace q27
