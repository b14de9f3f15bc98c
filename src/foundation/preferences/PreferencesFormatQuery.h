/*
 * Describes how queries are formatted: three enums with numeric stored forms, and a group that
 * reads and writes them along with a flag and an indent width. Each traits specialization lists an
 * enum's cases and turns a case into its stored number. The getters and setters pass straight
 * through to the holders, so the group keeps no current values of its own.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// These numbers are what is stored. Renumbering would change the meaning of saved settings, so a
// new case should take an unused number.
enum class PreferencesFormatQueryKeywordStyle : std::int64_t { upperCase = 0, lowerCase = 1, original = 2 };
// Stored by number as well: a leading comma is 0 and a trailing one is 1.
enum class PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle : std::int64_t { leading = 0, trailing = 1 };
// Chooses the indent character only; how wide an indent is comes from indentWidth.
enum class PreferencesFormatQueryPreferIndentStyle : std::int64_t { spaces = 0, tabs = 1 };

// The specialization must be visible before the holder of this enum is used, which is why it
// stands above the group.
template <>
struct UserDefaultsEnumTraits<PreferencesFormatQueryKeywordStyle> {
    using RawValueType = std::int64_t;
    // The language cannot list an enum's cases, so a case added to the enum must be added here
    // too. The array takes its length from this list.
    static constexpr std::array allCases{PreferencesFormatQueryKeywordStyle::upperCase,
                                         PreferencesFormatQueryKeywordStyle::lowerCase,
                                         PreferencesFormatQueryKeywordStyle::original};
    static std::int64_t rawValue(PreferencesFormatQueryKeywordStyle value) { return static_cast<std::int64_t>(value); }
};

template <>
struct UserDefaultsEnumTraits<PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle> {
    using RawValueType = std::int64_t;
    static constexpr std::array allCases{PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::leading,
                                         PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::trailing};
    // The cast gives the enumerator's own number, so trailing is stored as 1.
    static std::int64_t rawValue(PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle value) {
        return static_cast<std::int64_t>(value);
    }
};

template <>
struct UserDefaultsEnumTraits<PreferencesFormatQueryPreferIndentStyle> {
    using RawValueType = std::int64_t;
    // The order here does not affect storage; the stored numbers come from the enum.
    static constexpr std::array allCases{PreferencesFormatQueryPreferIndentStyle::spaces,
                                         PreferencesFormatQueryPreferIndentStyle::tabs};
    static std::int64_t rawValue(PreferencesFormatQueryPreferIndentStyle value) {
        return static_cast<std::int64_t>(value);
    }
};

// "Upper Case", "Lower Case", "Original".
std::string displayName(PreferencesFormatQueryKeywordStyle style);
// "Leading", "Trailing".
std::string displayName(PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle style);
// "Spaces", "Tabs".
std::string displayName(PreferencesFormatQueryPreferIndentStyle style);

class PreferencesFormatQuery {
public:
    // The widest indentation a stored value may ask for; a larger one reads as the default.
    static constexpr std::int64_t maximumIndentWidth = 32;

    // Gives each holder its key and default; nothing is written to the store by the code here.
    PreferencesFormatQuery();

    PreferencesFormatQueryKeywordStyle keywordStyle() const { return keywordStyle_.wrappedValue(); }
    // Const, like the other setters, because only the store changes. That lets callers set values
    // through the const group that Preferences hands out.
    void setKeywordStyle(PreferencesFormatQueryKeywordStyle value) const { keywordStyle_.setWrappedValue(value); }

    bool semicolonInASeparateLine() const { return semicolonInASeparateLine_.wrappedValue(); }
    void setSemicolonInASeparateLine(bool value) const { semicolonInASeparateLine_.setWrappedValue(value); }

    PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle commaThatSplitColumnDefinitionStyle() const {
        return commaThatSplitColumnDefinitionStyle_.wrappedValue();
    }
    void setCommaThatSplitColumnDefinitionStyle(PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle value) const {
        commaThatSplitColumnDefinitionStyle_.setWrappedValue(value);
    }

    // Between 1 and maximumIndentWidth.
    std::int64_t indentWidth() const { return indentWidth_.wrappedValue(); }
    // Hands the width on as given; the range test belongs to the holder, not to this setter.
    void setIndentWidth(std::int64_t value) const { indentWidth_.setWrappedValue(value); }

    PreferencesFormatQueryPreferIndentStyle preferIndentStyle() const { return preferIndentStyle_.wrappedValue(); }
    void setPreferIndentStyle(PreferencesFormatQueryPreferIndentStyle value) const {
        preferIndentStyle_.setWrappedValue(value);
    }

private:
    // Holders are initialized in the order declared here, so the constructor's list should follow
    // the same order.
    UserDefaultsBackedForEnum<PreferencesFormatQueryKeywordStyle> keywordStyle_;
    UserDefaultsBacked<bool> semicolonInASeparateLine_;
    UserDefaultsBackedForEnum<PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle>
        commaThatSplitColumnDefinitionStyle_;
    // A plain number rather than an enum, so it needs a test function where the enum holders rely
    // on their list of cases.
    UserDefaultsBacked<std::int64_t> indentWidth_;
    UserDefaultsBackedForEnum<PreferencesFormatQueryPreferIndentStyle> preferIndentStyle_;
};

}  // namespace cobblemere
