#pragma once
#include "Q27AU/patterns/PatternPreset.h"
#include "platform/StoredFile.h"

#include <QObject>
#include <QString>

#include <vector>

namespace q27 {

// The user's own presets, newest first, kept whole in pattern-presets.json directly in the
// documents folder. The file is read once, when the store is made. A file that cannot be read or
// decoded (not an array, one bad record, too large) leaves the list empty and is set aside before
// the first write, so a bad record never erases the user's presets. Main thread only; changed()
// is announced after each change of the list.
class PatternPresetStore : public QObject {
    Q_OBJECT

public:
    static QString defaultURL(); // <documents>/pattern-presets.json

    explicit PatternPresetStore(QString url = defaultURL(), QObject* parent = nullptr);

    const std::vector<PatternPreset>& mine() const { return mine_; }
    const QString& url() const { return file_.path(); }

    // Removes every preset whose name matches the new one's regardless of case (KICK LOOP and
    // Kick Loop), puts the new one first and persists.
    void save(PatternPreset preset);
    // Removes every preset with the same id, keeping the others' order, and persists.
    void remove(const PatternPreset& preset);
    // Writes the list whole and atomically; answers whether it was written (a failure is logged,
    // and the list in memory keeps the change).
    bool persist();

    static bool sameID(const PatternPreset& a, const PatternPreset& b) { return a.id() == b.id(); }

signals:
    void changed();

private:
    StoredFile file_;
    std::vector<PatternPreset> mine_;
};

} // namespace q27
