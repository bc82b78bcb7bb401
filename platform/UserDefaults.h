#pragma once
#include "platform/StoredFile.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace q27 {

// Settings kept as typed JSON values in one file (a stored bool reads back as a bool). Every
// write goes straight through to disk, whole and atomically; a file there that cannot be read or
// decoded is set aside first (see StoredFile). Values registered with registerDefaults() answer when
// nothing is stored under a key. A getter answers nullopt when the key is absent or holds a value of
// another kind. Thread-safe.
//
// Other instances of the program keep the same file. Each change is kept as an edit (of one key, or
// of one entry inside a key's value) until it is written; a write that finds the file changed by
// another instance replays those edits onto what is there, so both instances' changes stay. An edit
// whose write failed is written again with the next change and when the store goes away.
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

    // Both answer false when the change did not reach the disk. A value that cannot be encoded (a
    // text that is not UTF-8) is refused and nothing changes; after a failed write the change stays
    // in memory and the next write tries again.
    bool set(const std::string& key, Value value);
    bool remove(const std::string& key);
    // Changes part of a key's value, such as one entry of a dictionary, leaving the parts other
    // instances changed: `edit` is given the stored value (null when the key is absent) and is run
    // again on another instance's value when that is what the file holds by the time of the write.
    // It runs under the store's lock, so it must not call the store.
    using Edit = std::function<void(Value& stored)>;
    bool update(const std::string& key, Edit edit);

    // Takes what other instances wrote since this store last read or wrote the file, with this
    // store's unwritten edits replayed onto it; answers whether a stored value changed. A file that
    // has gone, cannot be read or does not decode changes nothing here (it is set aside before the
    // next write). A write also takes what other instances wrote, so owners that follow other
    // instances compare the values they use with the ones they last took rather than rely on this
    // answer alone.
    bool refresh();
    // Writes the edits whose write failed; true when none is left.
    bool flush();
    ~UserDefaults();

    QString filePath() const { return file_.path(); }

private:
    std::optional<Value> lookup(const std::string& key) const;
    void load();
    // What the bytes hold, or nullopt when they are not a settings file.
    static std::optional<Value> decode(const QByteArray& bytes);
    // Takes what the file holds, with the unwritten edits replayed onto it; what does not decode is
    // marked to be set aside and this store's own view stays.
    void adopt(const OutsideFileRead& contents);
    bool apply(std::function<void(Value& document)> edit);
    bool persist();

    mutable std::mutex mutex_;
    StoredFile file_;
    Value stored_ = Value::object();
    Value registered_ = Value::object();
    std::vector<std::function<void(Value& document)>> unwritten_; // in the order they were made
};

} // namespace q27
