/*
 * Supplies the localized labels of the query formatting choices and sets up each holder with its
 * key and default. The enum settings are stored through the traits in the header, while the indent
 * width carries its own range test.
 */
#include "foundation/preferences/PreferencesFormatQuery.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

std::string displayName(PreferencesFormatQueryKeywordStyle style) {
    switch (style) {
    case PreferencesFormatQueryKeywordStyle::lowerCase:
        return localizedString("Lower Case");
    case PreferencesFormatQueryKeywordStyle::original:
        return localizedString("Original");
    case PreferencesFormatQueryKeywordStyle::upperCase:
        // Leaves the switch for the return below, which also gives a result for a number outside
        // the enumerators.
        break;
    }
    return localizedString("Upper Case");
}

std::string displayName(PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle style) {
    return localizedString(style == PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::trailing ? "Trailing"
                                                                                                        : "Leading");
}

std::string displayName(PreferencesFormatQueryPreferIndentStyle style) {
    return localizedString(style == PreferencesFormatQueryPreferIndentStyle::tabs ? "Tabs" : "Spaces");
}

// The keys do not share one prefix: three of them lack "FormatQuery", so they must be kept letter
// for letter to find saved values. The width test takes 1 to 32, so 32 passes while 0 and 33 fail
// and the default of 4 applies.
PreferencesFormatQuery::PreferencesFormatQuery()
    : keywordStyle_{"PreferencesFormatQueryKeywordStyle", PreferencesFormatQueryKeywordStyle::upperCase, false},
      semicolonInASeparateLine_{"PreferencesSemicolonInASeparateLine", false, {}, false},
      commaThatSplitColumnDefinitionStyle_{"PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle",
                                           PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::leading, false},
      indentWidth_{"PreferencesIndentWidth", 4,
                   [](const std::int64_t& width) { return width > 0 && width <= maximumIndentWidth; }, false},
      preferIndentStyle_{"PreferencesPreferIndentStyle", PreferencesFormatQueryPreferIndentStyle::spaces, false} {}

}  // namespace cobblemere
