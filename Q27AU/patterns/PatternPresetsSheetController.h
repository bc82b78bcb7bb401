#pragma once
#include "Q27AU/model/PatternEvent.h"
#include "Q27AU/patterns/PatternPreset.h"
#include "Q27AU/patterns/PatternPresetStore.h"
#include "Q27AU/patterns/PatternSection.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QString>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace q27 {

class Q27Model;

// Everything the pattern presets sheet knows and does, without pixels: the genre chips, the list,
// laying a preset into the lit slot as a loop or one section, laying a song across P1-P8, REVERT,
// SAVE and deleting the user's own presets. The sheet's widgets only paint what this answers and
// forward input to its actions. It works on the model's current bank and lit slot at the moment of
// each action (chained playback behind the sheet may move the lit slot). Main thread only;
// changed() is announced after every change of its own state, the store's or the model's.
class PatternPresetsSheetController : public QObject {
    Q_OBJECT

public:
    // What the screen that opens the sheet hands it.
    struct Environment {
        // The family library's root folder; none while it is out of reach.
        std::optional<QString> libraryRoot;
        // Restages the current bank's pattern if it is playing, so a laid change is heard from the
        // next sixteenth on. May be empty.
        std::function<void()> restageIfPlaying;
        // The model's user defaults: the tempo ("bpm") and the slot tags are written there.
        std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
        // The user's own presets, kept by the screen for as long as the face lives, so that an edit
        // whose write failed is written after the sheet has closed. Required.
        std::shared_ptr<PatternPresetStore> presets;
    };

    // One chip of an open row's chooser: LOOP, a section, or LAY THE SONG.
    struct ChooserChip {
        enum class Kind { loop, section, song };
        Kind kind = Kind::loop;
        std::optional<PatternSection> section; // the section chips only
        QString title;                         // "LOOP", "VERSE", "LAY THE SONG"
        QString detail;                        // "2 BARS", "8 BARS", "P1–P8"
        QString accessibleName;                // "LOOP, 2 bars, into the lit slot"
        bool lit = false;
    };

    static constexpr const char* allGenre = "ALL";
    static constexpr const char* mineGenre = "MINE";
    static constexpr const char* loopPart = "LOOP";
    static constexpr const char* songPart = "SONG";

    PatternPresetsSheetController(Q27Model& model, Environment environment, QObject* parent = nullptr);
    ~PatternPresetsSheetController() override;

    // ---- State.
    const PatternPresetStore& store() const { return *environment_.presets; }
    const std::string& genre() const { return genre_; }
    // The last answer of the shelf load.
    const std::vector<PatternPreset>& onShelf() const { return onShelf_; }
    // The id of the preset last loaded or saved; REVERT is offered while it is set.
    const std::optional<std::string>& loaded() const { return loaded_; }
    const QString& name() const { return name_; }
    bool nameFocused() const { return nameFocused_; }
    // The id of the row whose chooser is open.
    const std::optional<std::string>& open() const { return open_; }
    // What the last load laid: "LOOP", a section word or "SONG".
    const std::optional<std::string>& part() const { return part_; }

    // ---- Derived, never stored.
    std::int64_t bank() const;
    std::int64_t litSlot() const;
    // The current bank's sixteen sample names, an empty text for a pad without a sample.
    std::vector<std::string> padNames() const;
    // ALL, MINE while there are user presets, SHELF while the shelf answered some, the 14 genres.
    std::vector<std::string> genres() const;
    // ALL: the user's, then the built-ins (never the shelf's); MINE; SHELF; else that genre's
    // built-ins.
    std::vector<PatternPreset> shownPresets() const;
    // A name with more than spaces and tabs, and a lit slot with events.
    bool canSave() const;
    bool isLoaded(const PatternPreset& preset) const;
    // The user's own presets never open a chooser.
    bool isOpen(const PatternPreset& preset) const;
    // LOOP, the six sections, LAY THE SONG, with their texts and lit states.
    std::vector<ChooserChip> chooser(const PatternPreset& preset) const;
    // "→ A · P3": the bank letter and the lit slot.
    QString targetText() const;

    // ---- Actions.
    // Each time the sheet is shown: snapshots the lit slot's tempo for REVERT and reads the shelf
    // off the main thread; its answer replaces onShelf() later, unless the sheet has gone.
    void appear();
    void chooseGenre(std::string genre);
    void setName(QString name);
    void setNameFocused(bool focused);
    // Loads the preset as a loop and, unless it is the user's own, opens its chooser.
    void tap(const PatternPreset& preset);
    // Into the lit slot: the preset laid onto the bank's pads, its bars, its tempo (40-200).
    void load(const PatternPreset& preset);
    // One section into the lit slot, tagged; the tempo is the preset's.
    void load(const PatternPreset& preset, PatternSection section);
    // INTRO VERSE CHORUS VERSE CHORUS BRIDGE CHORUS OUTRO across P1-P8, tagged; link on, P1 lit.
    void laySong(const PatternPreset& preset);
    // What a chooser chip does.
    void choose(const PatternPreset& preset, const ChooserChip& chip);
    // Takes back what the sheet laid since it was shown or last saved: a song's eight slots, link
    // and tags as they were before the first song; otherwise every slot a load wrote, each back in
    // the slot it came from (whichever slot is lit now) with its bars and section tag. The tempo
    // always comes back.
    void revert();
    // The lit slot as the user's preset under the trimmed, upper-cased name; nothing when it
    // cannot save.
    void save();
    // Deletes one of the user's presets (every one with its id).
    void remove(const PatternPreset& preset);
    // CLOSE: asks the presenter to close the sheet.
    void close();

    // ---- Texts.
    static QString barsText(std::int64_t bars); // "1 BAR", "2 BARS"
    static QString bpmText(double bpm);         // to the nearest whole, halves away from zero: "93 BPM"
    // What LAY THE SONG does, in one line under its chip.
    static QString songDescription();

signals:
    void changed();
    void closeRequested();

private:
    struct SlotRecord {
        std::vector<PatternEvent> events;
        std::int64_t bars = 1;
        std::optional<std::string> tag;
    };
    // The tempo when the sheet was shown or saved, and each slot as it was before the sheet's first
    // load into it since then, keyed by bank and slot.
    struct Before {
        double bpm = 0;
        std::map<std::pair<std::int64_t, std::int64_t>, SlotRecord> written;
    };
    struct BeforeSong {
        std::int64_t bank = 0;
        std::array<SlotRecord, 8> records;
        bool link = true;
    };

    // Announces only a real change of what can be compared; the rest announces every write.
    template <typename T, typename U> void assign(T& field, U&& value) {
        if constexpr (std::equality_comparable<T>)
            if (field == value) return;
        field = std::forward<U>(value);
        emit changed();
    }

    void snapshotBefore();
    void startShelfLoad();
    SlotRecord record(std::int64_t bank, std::int64_t slot) const;
    // The slot's events, its bars clamped to 1-8 (both saved at once) and its section tag.
    void writeSlot(std::int64_t bank, std::int64_t slot, SlotRecord content);
    // A load into the lit slot: remembers the slot for REVERT first, then writes and tags it.
    void layIntoLitSlot(const PatternPreset& laid, const std::optional<std::string>& tag);
    void setTempo(double bpm);
    void setTempoFrom(const PatternPreset& preset);
    void markLoaded(const PatternPreset& preset, std::string part);
    void restage();

    Q27Model& model_;
    Environment environment_;
    std::string genre_ = allGenre;
    std::vector<PatternPreset> onShelf_;
    std::optional<std::string> loaded_;
    QString name_;
    bool nameFocused_ = false;
    std::optional<Before> before_;
    std::optional<std::string> open_;
    std::optional<std::string> part_;
    std::optional<BeforeSong> beforeSong_;
    // Shelf answers are taken only while the sheet lives and only from its latest load.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::uint64_t shelfLoads_ = 0;
};

} // namespace q27
