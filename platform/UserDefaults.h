#pragma once
#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace q27 {

// Settings kept as typed JSON values in one file (a stored bool reads back as a bool). Every
// write goes straight through to disk, whole and atomically. Values registered with
// registerDefaults() answer when nothing is stored under a key. A getter answers nullopt when the
// key is absent or holds a value of another kind. Thread-safe.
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
    std::optional<double> number(const std::string& key) const;        // any number
    std::optional<std::string> string(const std::string& key) const;

    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    QString filePath() const { return path_; }

private:
    std::optional<Value> lookup(const std::string& key) const;
    void load();
    void persist();

    QString path_;
    mutable std::mutex mutex_;
    Value stored_ = Value::object();
    Value registered_ = Value::object();
    bool unreadableOnDisk_ = false; // a damaged file is set aside before the first write
};

} // namespace q27
