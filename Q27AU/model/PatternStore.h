#pragma once
#include "Q27AU/model/PatternEvent.h"
#include "platform/StoredDocument.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace q27 {

class UserDefaults;

// The step patterns of all banks: eight slots per bank, each a list of hits and an optional bar
// count, plus each bank's lit slot and link flag. Patterns and bar counts live in two JSON files,
// slots and link flags in the user defaults. Main thread only: every write asserts it. Every write
// that changes one of the four maps announces changed() once it is stored; a write of what is
// already there announces nothing.
//
// The files are written off the main thread, in the order of the edits, and several instances may
// keep the same files: an edit of the patterns or bar counts is kept as what it changes (a slot's
// hits or bar count, one hit) and replayed onto what is on disk when it is saved, so another
// instance's edits stay. What other instances save reaches this store's maps when it follows them.
class PatternStore : public QObject {
    Q_OBJECT

public:
    using Patterns = std::map<std::string, std::vector<PatternEvent>>; // slot key -> hits
    using Bars = std::map<std::string, std::int64_t>;                  // slot key -> bar count
    using Slots = std::map<std::string, std::int64_t>;                 // bank key -> lit slot
    using Links = std::map<std::string, bool>;                         // bank key -> linked

    static constexpr int slotCount = 8;
    static constexpr int maxBars = 8;
    static constexpr int stepsPerBar = 16;

    // Reads the two defaults keys and the two files. Each file that is missing, cannot be read or
    // does not decode leaves its map empty, and one that is there is kept aside before the first save
    // replaces it. Keys without "_" are read as slot 0 of that bank. Going away, it writes every edit
    // not written yet, saved or not, and waits for it.
    PatternStore(QString patternsURL, QString barsURL, std::string slotsDefaultsKey,
                 std::string linkDefaultsKey, bool linkDefault, std::shared_ptr<UserDefaults> defaults,
                 QObject* parent = nullptr);

    // The two files' decoders, all or nothing (nullopt for anything that is not the file's shape).
    static std::optional<Patterns> decodePatterns(const QByteArray& bytes);
    static std::optional<Bars> decodeBars(const QByteArray& bytes);

    static std::string slotKey(std::int64_t bank, std::int64_t slot); // "3_5"
    static std::string bankKey(std::int64_t bank);                    // "3"

    const Patterns& patterns() const { return patternsFile_.document(); }
    const Bars& patternBars() const { return barsFile_.document(); }
    const Slots& currentSlots() const { return currentSlots_; }
    const Links& linkOn() const { return linkOn_; }

    // Direct writes of one entry; callers save() afterwards.
    void setPattern(const std::string& key, std::vector<PatternEvent> events);
    void removePattern(const std::string& key);
    void setPatternBars(const std::string& key, std::int64_t bars);

    std::int64_t currentSlot(std::int64_t bank) const;         // 0-7
    void setCurrentSlot(std::int64_t slot, std::int64_t bank); // clamped, then all slots to defaults
    bool hasPattern(std::int64_t bank, std::int64_t slot) const;
    std::vector<PatternEvent> events(std::int64_t bank, std::int64_t slot) const;
    std::int64_t bars(std::int64_t bank) const; // of the bank's current slot
    std::int64_t bars(std::int64_t bank, std::int64_t slot) const;
    void setBars(std::int64_t bars, std::int64_t bank); // clamped to 1-8, then save()
    std::vector<std::int64_t> filledSlots(std::int64_t bank) const;
    bool isLinked(std::int64_t bank) const;
    void setLinked(bool linked, std::int64_t bank);
    // Removes the first hit at that step and pad of the current slot, or appends one; saves.
    // True when a hit was added.
    bool toggle(std::int64_t bank, std::int64_t step, std::int64_t pad);
    // Appends a hit at that step and pad to the slot unless it holds one, and saves; true when it did.
    bool addHit(const std::string& key, std::int64_t step, std::int64_t pad);
    float velocity(std::int64_t bank, std::int64_t step, std::int64_t pad) const;
    void copySlot(std::int64_t bank, std::int64_t from, std::int64_t to);

    // Starts writing every edit made so far into its file, each file whole and atomically, each
    // regardless of the other's failure; returns at once. Each failure is logged, and the edits that
    // failed are written again with the next edit of that file and at the end.
    void save();
    // Waits until every save and every look at other instances started so far has finished, then
    // takes in what they brought (tests; the end waits on its own).
    void waitForSaves();
    // Starts looking for what other instances saved since; what they changed reaches the maps soon
    // after, on the main thread, with this store's own edits since kept on top. Cheap: one stat of
    // each file, off the main thread.
    void followOtherInstances();

    // Takes the lit slots and link flags as the defaults now hold them (after another instance
    // changed them), announcing changed() when they differ.
    void followDefaults();

signals:
    void changed();

private:
    bool holdsHit(const std::string& key, std::int64_t step, std::int64_t pad) const;
    // Adopts what the writers brought from other instances, this store's later edits replayed onto it.
    void takeNews();

    Slots currentSlots_;
    Links linkOn_;
    const std::string slotsDefaultsKey_;
    const std::string linkDefaultsKey_;
    const bool linkDefault_;
    std::shared_ptr<UserDefaults> defaults_;
    StoredDocument<Patterns> patternsFile_;
    StoredDocument<Bars> barsFile_;
};

} // namespace q27
