#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "foundation/preferences/MirroredPreferences.h"
#include "platform/PropertyValue.h"
#include "platform/UserDefaults.h"

namespace cobblemere {

// Writes a preference: to the standard user-defaults store and, unless local-only, to the
// cloud key-value store as well. Nothing removes the key from both.
void storePreferenceValue(std::optional<PropertyValue> value, const std::string& key, bool isLocalOnly);

// The stored editor themes: theme name → that theme's text entries.
using ThemeDictionaries = std::map<std::string, std::map<std::string, std::string>>;

// How a preference type is held in the stores.
template <typename T>
struct PreferenceValueTraits;

template <>
struct PreferenceValueTraits<bool> {
    static PropertyValue toProperty(bool value) { return PropertyValue(value); }
    static std::optional<bool> fromProperty(const PropertyValue& value) { return value.boolValue(); }
};

template <>
struct PreferenceValueTraits<std::int64_t> {
    static PropertyValue toProperty(std::int64_t value) { return PropertyValue(value); }
    static std::optional<std::int64_t> fromProperty(const PropertyValue& value) { return value.integerValue(); }
};

template <>
struct PreferenceValueTraits<std::string> {
    static PropertyValue toProperty(const std::string& value) { return PropertyValue(value); }
    static std::optional<std::string> fromProperty(const PropertyValue& value) { return value.stringValue(); }
};

template <>
struct PreferenceValueTraits<ThemeDictionaries> {
    static PropertyValue toProperty(const ThemeDictionaries& themes) {
        PropertyValue::Dictionary outer;
        for (const auto& [name, entries] : themes) {
            PropertyValue::Dictionary inner;
            for (const auto& [key, text] : entries) inner.emplace(key, PropertyValue(text));
            outer.emplace(name, PropertyValue(std::move(inner)));
        }
        return PropertyValue(std::move(outer));
    }
    // Every theme must be a dictionary of texts; anything else makes the whole value unreadable.
    static std::optional<ThemeDictionaries> fromProperty(const PropertyValue& value) {
        auto outer = value.dictionaryValue();
        if (!outer) return std::nullopt;
        ThemeDictionaries themes;
        for (const auto& [name, theme] : *outer) {
            auto inner = theme.dictionaryValue();
            if (!inner) return std::nullopt;
            auto& entries = themes[name];
            for (const auto& [key, item] : *inner) {
                auto text = item.stringValue();
                if (!text) return std::nullopt;
                entries.emplace(key, std::move(*text));
            }
        }
        return themes;
    }
};

// A typed preference: reads the stored value, or the default when nothing usable is stored or
// the condition rejects it; a rejected write stores the default. Made, it declares its key to
// the cloud mirror's list (MirroredPreferences).
template <typename T>
struct UserDefaultsBacked {
    std::string key;
    T defaultValue;
    std::function<bool(const T&)> condition;  // empty: every value is valid
    bool isLocalOnly = false;

    UserDefaultsBacked(std::string key, T defaultValue, std::function<bool(const T&)> condition = {},
                       bool isLocalOnly = false)
        : key(std::move(key)),
          defaultValue(std::move(defaultValue)),
          condition(std::move(condition)),
          isLocalOnly(isLocalOnly) {
        MirroredPreferences::declareHolder(this->key, isLocalOnly, [](const PropertyValue& value) {
            return PreferenceValueTraits<T>::fromProperty(value).has_value();
        });
    }

    T wrappedValue() const {
        auto stored = UserDefaults::standard().object(key);
        if (!stored) return defaultValue;
        auto value = PreferenceValueTraits<T>::fromProperty(*stored);
        if (!value) return defaultValue;
        if (condition && !condition(*value)) return defaultValue;
        return *value;
    }

    void setWrappedValue(const T& value) const {
        const T& toStore = (condition && !condition(value)) ? defaultValue : value;
        storePreferenceValue(PreferenceValueTraits<T>::toProperty(toStore), key, isLocalOnly);
    }
};

// The interface of enumerations stored by their raw value. Specialise with RawValueType
// (std::int64_t or std::string), allCases (in declaration order) and rawValue(T).
template <typename T>
struct UserDefaultsEnumTraits;

template <typename T>
concept UserDefaultsEnumProtocol = requires(T value) {
    typename UserDefaultsEnumTraits<T>::RawValueType;
    { UserDefaultsEnumTraits<T>::rawValue(value) } -> std::same_as<typename UserDefaultsEnumTraits<T>::RawValueType>;
    UserDefaultsEnumTraits<T>::allCases.begin();
}
&&(std::same_as<typename UserDefaultsEnumTraits<T>::RawValueType, std::int64_t> ||
   std::same_as<typename UserDefaultsEnumTraits<T>::RawValueType, std::string>);

template <UserDefaultsEnumProtocol T>
typename UserDefaultsEnumTraits<T>::RawValueType rawValue(T value) {
    return UserDefaultsEnumTraits<T>::rawValue(value);
}

// The case whose raw value this is (texts compare exactly), or nothing.
template <UserDefaultsEnumProtocol T>
std::optional<T> enumFromRawValue(const typename UserDefaultsEnumTraits<T>::RawValueType& raw) {
    for (T value : UserDefaultsEnumTraits<T>::allCases)
        if (UserDefaultsEnumTraits<T>::rawValue(value) == raw) return value;
    return std::nullopt;
}

// An enumeration preference, stored by raw value; a raw value that names no case reads as the
// default.
template <UserDefaultsEnumProtocol T>
struct UserDefaultsBackedForEnum {
    using RawValueType = typename UserDefaultsEnumTraits<T>::RawValueType;
    std::string key;
    T defaultValue;
    bool isLocalOnly = false;

    UserDefaultsBackedForEnum(std::string key, T defaultValue, bool isLocalOnly = false)
        : key(std::move(key)), defaultValue(defaultValue), isLocalOnly(isLocalOnly) {
        MirroredPreferences::declareHolder(this->key, isLocalOnly, [](const PropertyValue& value) {
            return PreferenceValueTraits<RawValueType>::fromProperty(value).has_value();
        });
    }

    T wrappedValue() const {
        auto stored = UserDefaults::standard().object(key);
        if (!stored) return defaultValue;
        auto raw = PreferenceValueTraits<RawValueType>::fromProperty(*stored);
        if (!raw) return defaultValue;
        return enumFromRawValue<T>(*raw).value_or(defaultValue);
    }

    void setWrappedValue(T value) const {
        storePreferenceValue(PreferenceValueTraits<RawValueType>::toProperty(rawValue(value)), key, isLocalOnly);
    }
};

}  // namespace cobblemere
