#pragma once
#include "Q27AU/patterns/PatternPreset.h"
#include "platform/StoredDocument.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace q27 {

// The user's own presets, newest first, in pattern-presets.json directly in the documents folder,
// which every instance of the program keeps at once. The file is read when the store is made, and
// the dead temporaries of a save beside it go then. A save or removal is kept as what it changes
// (the presets of one name, or of one id) and replayed, in order and off the main thread, onto what
// is on disk under the lock every instance takes (see StoredDocument): another instance's presets
// stay, and a preset removed here stays removed. An edit whose write failed is written again with
// the next one and when the store goes away, so its owner keeps it for as long as the face lives,
// not only while the sheet is open. While it lives it takes what other instances saved, on the
// model's interval.
//
// A file that cannot be read or decoded (not an array, one bad record, too large) leaves the list
// empty and is set aside before the first write, so a bad record never erases the user's presets.
// Main thread only; changed() is announced after each change of the list, whether made here or
// saved by another instance.
class PatternPresetStore : public QObject {
    Q_OBJECT

public:
    using Presets = std::vector<PatternPreset>;

    static QString defaultURL(); // <documents>/pattern-presets.json

    explicit PatternPresetStore(QString url = defaultURL(), QObject* parent = nullptr);
    // Writes every edit not written yet, failed ones included, and waits for it.
    ~PatternPresetStore() override;

    const Presets& mine() const { return file_.document(); }
    const QString& url() const { return file_.path(); }

    // Removes every preset whose name matches the new one's regardless of case (KICK LOOP and
    // Kick Loop), puts the new one first and starts saving; returns at once.
    void save(PatternPreset preset);
    // Removes every preset with the same id, keeping the others' order, and starts saving.
    void remove(const PatternPreset& preset);

    // Starts looking for what other instances saved since; what they changed reaches mine() soon
    // after, on the main thread, with this store's own edits since on top. Cheap: one stat of the
    // file, off the main thread. Runs every storedDocumentFollowInterval; tests call it
    // directly.
    void followOtherInstances();
    // Waits until every save and look started so far has finished, then takes in what they brought
    // (tests; going away waits on its own).
    void waitForSaves();

    static bool sameID(const PatternPreset& a, const PatternPreset& b) { return a.id() == b.id(); }

signals:
    void changed();

private:
    // Adopts what the writer brought from other instances.
    void takeNews();

    StoredDocument<Presets> file_;
    QTimer followTimer_;
};

} // namespace q27
