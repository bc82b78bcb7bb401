#pragma once
#include "platform/UserDefaults.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace q27 {

// One setting bound to a key of the user defaults: reads answer the stored value, or the default
// when the key is absent or holds another kind of value; writes store at once, equal or not.
template <typename T> class AppStorage {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>);

public:
    AppStorage(std::shared_ptr<UserDefaults> defaults, std::string key, T fallback)
        : defaults_(std::move(defaults)), key_(std::move(key)), fallback_(fallback) {}

    T get() const {
        if constexpr (std::is_same_v<T, double>)
            return defaults_->number(key_).value_or(fallback_);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return defaults_->integer(key_).value_or(fallback_);
        else
            return defaults_->boolValue(key_).value_or(fallback_);
    }

    void set(T value) { defaults_->set(key_, value); }

    const std::string& key() const { return key_; }

private:
    std::shared_ptr<UserDefaults> defaults_;
    std::string key_;
    T fallback_;
};

} // namespace q27
