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
    if (!slot) {
        // The log is made first, so it is still there when the store writes its last edits at exit.
        kitLog();
        slot = std::make_shared<UserDefaults>(paths::defaultsFile());
    }
    return slot;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(defaults);
}

UserDefaults::~UserDefaults() {
    flush();
}

std::optional<UserDefaults::Value> UserDefaults::decode(const QByteArray& bytes) {
    Value parsed = Value::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

void UserDefaults::load() {
    adopt(file_.read());
}

void UserDefaults::adopt(const OutsideFileRead& contents) {
    if (!contents.ok()) return;
    auto decoded = decode(contents.bytes);
    if (!decoded) {
        file_.markUndecodable();
        return;
    }
    for (const auto& edit : unwritten_)
        edit(*decoded);
    stored_ = std::move(*decoded);
}

bool UserDefaults::persist() {
    const bool written = file_.update([this](const std::optional<OutsideFileRead>& changed) {
        if (changed) adopt(*changed);
        const auto text = jsonvalue::encode(stored_, 2);
        return text ? std::optional(QByteArray::fromStdString(*text)) : std::nullopt;
    });
    if (written) unwritten_.clear();
    return written;
}

bool UserDefaults::apply(std::function<void(Value& document)> edit) {
    edit(stored_);
    unwritten_.push_back(std::move(edit));
    return persist();
}

bool UserDefaults::refresh() {
    std::lock_guard lock(mutex_);
    if (!file_.changedSinceSeen()) return false;
    const Value before = stored_;
    adopt(file_.read());
    return stored_ != before;
}

bool UserDefaults::flush() {
    std::lock_guard lock(mutex_);
    return unwritten_.empty() || persist();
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

namespace {
// Checked before anything changes: everything already stored encodes, so the file will too.
bool encodes(const std::string& key, const UserDefaults::Value& value) {
    if (jsonvalue::encode(UserDefaults::Value{{key, value}})) return true;
    kitLog().error("defaults: not storing %s: it holds text that is not UTF-8",
                   qUtf8Printable(QString::fromUtf8(key)));
    return false;
}
} // namespace

bool UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    if (!encodes(key, value)) return false;
    return apply([key, value = std::move(value)](Value& document) { document[key] = value; });
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (!stored_.contains(key)) return true;
    return apply([key](Value& document) { document.erase(key); });
}

bool UserDefaults::update(const std::string& key, Edit edit) {
    std::lock_guard lock(mutex_);
    Value value = stored_.value(key, Value());
    edit(value);
    if (!encodes(key, value)) return false;
    return apply([key, edit = std::move(edit)](Value& document) { edit(document[key]); });
}

} // namespace q27
