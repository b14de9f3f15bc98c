/*
 * Defines the row limit choice, its stored text form and the group that reads and writes it
 * through one holder.
 */
#pragma once

#include <array>
#include <string>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// How many rows the data screens load.
enum class PreferencesLimitRowsStyle { limit1000, noLimit };

template <>
struct UserDefaultsEnumTraits<PreferencesLimitRowsStyle> {
    using RawValueType = std::string;
    static constexpr std::array allCases{PreferencesLimitRowsStyle::limit1000, PreferencesLimitRowsStyle::noLimit};
    // These texts are what is stored, apart from the labels of displayName, so a label can change
    // without touching saved settings.
    static std::string rawValue(PreferencesLimitRowsStyle style) {
        return style == PreferencesLimitRowsStyle::noLimit ? "NoLimit" : "Limit1000";
    }
};

// "LIMIT 1000" or "NO LIMIT".
std::string displayName(PreferencesLimitRowsStyle style);

class PreferencesDataEditor {
public:
    PreferencesDataEditor();

    PreferencesLimitRowsStyle limitRowsStyle() const { return limitRowsStyle_.wrappedValue(); }
    // Const because the value goes to the store; the group itself does not change.
    void setLimitRowsStyle(PreferencesLimitRowsStyle value) const { limitRowsStyle_.setWrappedValue(value); }

private:
    UserDefaultsBackedForEnum<PreferencesLimitRowsStyle> limitRowsStyle_;
};

}  // namespace cobblemere
