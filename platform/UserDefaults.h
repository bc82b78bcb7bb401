#pragma once
#include "platform/StoredFile.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace q27 {

// Settings kept as typed JSON values in one file (a stored bool reads back as a bool). Every
// write goes straight through to disk, whole and atomically; a file there that cannot be read or
// decoded is set aside first (see StoredFile). Values registered with registerDefaults() answer when
// nothing is stored under a key. A getter answers nullopt when the key is absent or holds a value of
// another kind. Thread-safe.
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

    QString filePath() const { return file_.path(); }

private:
    std::optional<Value> lookup(const std::string& key) const;
    void load();
    bool persist();

    mutable std::mutex mutex_;
    StoredFile file_;
    Value stored_ = Value::object();
    Value registered_ = Value::object();
};

} // namespace q27
