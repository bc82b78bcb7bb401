#include "platform/UserDefaults.h"

#include "platform/JsonValues.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace q27 {
namespace {
std::mutex standardMutex;
std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}
} // namespace

UserDefaults::UserDefaults(QString filePath) : file_(std::move(filePath), outside_file_limit::kSettings) {
    load();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot) slot = std::make_shared<UserDefaults>(paths::defaultsFile());
    return slot;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(defaults);
}

void UserDefaults::load() {
    const OutsideFileRead contents = file_.read();
    if (!contents.ok()) return;
    Value parsed = Value::parse(contents.bytes.begin(), contents.bytes.end(), nullptr, false);
    if (parsed.is_object())
        stored_ = std::move(parsed);
    else
        file_.markUndecodable();
}

bool UserDefaults::persist() {
    const auto text = jsonvalue::encode(stored_, 2);
    return file_.replace(text ? std::optional(QByteArray::fromStdString(*text)) : std::nullopt);
}

void UserDefaults::registerDefaults(const Value& values) {
    if (!values.is_object()) return;
    std::lock_guard lock(mutex_);
    for (auto it = values.begin(); it != values.end(); ++it)
        registered_[it.key()] = it.value();
}

std::optional<UserDefaults::Value> UserDefaults::lookup(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = stored_.find(key); it != stored_.end()) return *it;
    if (auto it = registered_.find(key); it != registered_.end()) return *it;
    return std::nullopt;
}

std::optional<UserDefaults::Value> UserDefaults::object(const std::string& key) const {
    return lookup(key);
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    const auto v = lookup(key);
    return v ? jsonvalue::asBool(*v) : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    const auto v = lookup(key);
    return v ? jsonvalue::asInteger(*v, jsonvalue::IntegralFloats::rejected) : std::nullopt;
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    const auto v = lookup(key);
    return v ? jsonvalue::asNumber(*v) : std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto v = lookup(key);
    return v ? jsonvalue::asString(*v) : std::nullopt;
}

bool UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    // Checked before anything changes: everything already stored encodes, so the file will too.
    if (!jsonvalue::encode(Value{{key, value}})) {
        kitLog().error("defaults: not storing %s: it holds text that is not UTF-8",
                       qUtf8Printable(QString::fromUtf8(key)));
        return false;
    }
    stored_[key] = std::move(value);
    return persist();
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    return stored_.erase(key) == 0 || persist();
}

} // namespace q27
