#pragma once
#include "platform/StoredDocument.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace q27 {

// Settings kept as typed JSON values in one file (a stored bool reads back as a bool). A change is
// stored in memory at once and written to disk on a thread of its own, whole and atomically, in the
// order of the changes; a file there that cannot be read or decoded is set aside first (see
// StoredFile). Values registered with registerDefaults() answer when nothing is stored under a key. A
// getter answers nullopt when the key is absent or holds a value of another kind. Thread-safe, and a
// getter never waits for a write.
//
// Other instances of the program keep the same file. Each change is an edit (of one key, or of one
// entry inside a key's value) replayed onto what is on disk when it is written, so both instances'
// changes stay (see StoredDocument). An edit whose write failed is written again with the next change
// and when the store goes away.
class UserDefaults {
public:
    using Value = nlohmann::json;

    explicit UserDefaults(QString filePath);

    // The instance behind the program's settings (defaults.json in the config folder).
    static std::shared_ptr<UserDefaults> standard();
    // Tests point the program at a fresh store.
    static void setStandard(std::shared_ptr<UserDefaults> defaults);

    void registerDefaults(const Value& values); // an object: key -> value

    std::optional<Value> object(const std::string& key) const;
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const; // integral numbers only
    std::optional<double> number(const std::string& key) const;        // any finite number
    std::optional<std::string> string(const std::string& key) const;

    // A value that cannot be encoded (a text that is not UTF-8) is refused with one log line and
    // nothing changes: false then. Otherwise the change is stored and its write started.
    bool set(const std::string& key, Value value);
    bool remove(const std::string& key);
    // Changes part of a key's value, such as one entry of a dictionary, leaving the parts other
    // instances changed: `edit` is given the stored value (null when the key is absent) and is run
    // again on another instance's value when that is what the file holds by the time of the write. It
    // may run on the writer's thread, so it changes nothing but the value it is given.
    using Edit = std::function<void(Value& stored)>;
    bool update(const std::string& key, Edit edit);

    // Starts looking for what other instances wrote since this store last read or wrote the file; what
    // they changed reaches the getters soon after, with this store's own changes since kept on top. A
    // file that has gone, cannot be read or does not decode changes nothing here (it is set aside
    // before the next write).
    void refresh();
    // Writes every change not written yet, those whose write failed once more, and waits for it, as a
    // user of the store that goes away does: while another instance holds the file's lock, no longer
    // than an ending waits (StoredDocument::writeEverything()); what is not written then is written
    // with the next change and when the store goes away.
    void flush();
    // Waits until every write and look started so far has finished (tests).
    void waitForWrites();

    QString filePath() const;

private:
    using Document = StoredDocument<Value>;
    std::optional<Value> lookup(const std::string& key) const;
    // Takes what the writer brought (with the lock held).
    void takeNews() const;
    bool apply(Document::Edit edit);

    mutable std::mutex mutex_;
    Value registered_ = Value::object();
    mutable Document file_; // last: it writes its last changes when the store goes away
};

} // namespace q27
