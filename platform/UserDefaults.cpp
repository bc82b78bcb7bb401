/*
 * Keeps settings as one JSON object, with registered fallbacks beside it in memory. Getters go
 * through lookup(), which first takes in what the writer brought and then searches the stored
 * object before the fallbacks. Changes are checked for encodability where they bring a value, then
 * handed to the stored document as edits that can be replayed, and a save is started. One mutex
 * covers the fallbacks and the document as getters and changes see it.
 */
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

std::optional<UserDefaults::Value> decode(const QByteArray& bytes) {
    // Parsing without exceptions gives a discarded value on bad JSON, which is no object either,
    // so this one check turns away both broken text and a valid array such as [1].
    UserDefaults::Value parsed = UserDefaults::Value::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<QByteArray> encode(const UserDefaults::Value& document) {
    const auto text = jsonvalue::encode(document, 2);
    return text ? std::optional(QByteArray::fromStdString(*text)) : std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(QString filePath)
    : file_(std::move(filePath), outside_file_limit::kSettings, {decode, encode, Value::object()}, "q27.defaults.writer") {}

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

QString UserDefaults::filePath() const {
    return file_.path();
}

void UserDefaults::takeNews() const {
    file_.takeNews();
}

// Called with mutex_ held. True means the edit was accepted and its save started, not that it has
// reached the disk.
bool UserDefaults::apply(Document::Edit edit) {
    file_.edit(std::move(edit));
    file_.save();
    return true;
}

void UserDefaults::refresh() {
    file_.follow();
}

void UserDefaults::flush() {
    {
        // The lock covers only the start of the save; it is released before the wait below, so
        // getters can go on meanwhile.
        std::lock_guard lock(mutex_);
        file_.save();
    }
    file_.writeEverything();
}

void UserDefaults::waitForWrites() {
    file_.waitUntilIdle();
}

void UserDefaults::registerDefaults(const Value& values) {
    if (!values.is_object()) return;
    std::lock_guard lock(mutex_);
    // Merges into what was registered before: a repeated key takes the new value, other keys stay.
    for (auto it = values.begin(); it != values.end(); ++it)
        registered_[it.key()] = it.value();
}

std::optional<UserDefaults::Value> UserDefaults::lookup(const std::string& key) const {
    std::lock_guard lock(mutex_);
    takeNews();
    const Value& stored = file_.document();
    // A stored value hides the registered one even when its kind is wrong: with 5 registered and
    // "x" stored, integer() answers nullopt, not 5. The value is copied out while the lock is
    // held.
    if (auto it = stored.find(key); it != stored.end()) return *it;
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
    // Wrapping the pair in an object puts the key through the encoder too, so a bad key is refused
    // like a bad value.
    if (jsonvalue::encode(UserDefaults::Value{{key, value}})) return true;
    kitLog().error("defaults: not storing %s: it holds text that is not UTF-8",
                   qUtf8Printable(QString::fromUtf8(key)));
    return false;
}
} // namespace

bool UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    if (!encodes(key, value)) return false;
    takeNews();
    // The edit owns copies of key and value because it can run after this call returns. It answers
    // false when the document it meets already holds the same value.
    return apply([key, value = std::move(value)](Value& document) {
        const auto found = document.find(key);
        if (found != document.end() && *found == value) return false;
        document[key] = value;
        return true;
    });
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    takeNews();
    // Only stored values are looked at, so removing an absent key succeeds without a save, and a
    // registered value answers again after a removal.
    if (!file_.document().contains(key)) return true;
    return apply([key](Value& document) { return document.erase(key) > 0; });
}

bool UserDefaults::update(const std::string& key, Edit edit) {
    std::lock_guard lock(mutex_);
    takeNews();
    // A trial run on a copy, null when the key is absent, so a result that cannot be encoded is
    // refused before the document is touched. The edit therefore runs here and again in apply().
    Value value = file_.document().value(key, Value());
    edit(value);
    if (!encodes(key, value)) return false;
    return apply([key, edit = std::move(edit)](Value& document) {
        Value& stored = document[key];
        const Value before = stored;
        edit(stored);
        return stored != before;
    });
}

} // namespace q27
