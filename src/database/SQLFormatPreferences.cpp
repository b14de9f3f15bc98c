/*
 * Copies the user's formatting preferences into a new SQLFormatOptions, translating the preference
 * enums into the formatter's own and bringing stored widths into range, so the formatter needs to
 * know neither the preference types nor their raw numbers.
 */
#include "database/SQLFormatPreferences.h"

#include <algorithm>
#include <cstdint>

#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesFormatQuery.h"
#include "foundation/preferences/PreferencesTextEditing.h"

namespace cobblemere {

SQLFormatOptions formatOptionsFromPreferences() {
    const PreferencesFormatQuery& format = Preferences::formatQuery();
    SQLFormatOptions options;
    // There is no default branch: a value that matches no case leaves the keyword style
    // SQLFormatOptions starts with.
    switch (format.keywordStyle()) {
    case PreferencesFormatQueryKeywordStyle::upperCase:
        options.keywordStyle = SQLKeywordStyle::upperCase;
        break;
    case PreferencesFormatQueryKeywordStyle::lowerCase:
        options.keywordStyle = SQLKeywordStyle::lowerCase;
        break;
    case PreferencesFormatQueryKeywordStyle::original:
        options.keywordStyle = SQLKeywordStyle::original;
        break;
    }
    options.semicolonInASeparateLine = format.semicolonInASeparateLine();
    options.commaStyle = format.commaThatSplitColumnDefinitionStyle() ==
                                 PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::trailing
                             ? SQLCommaStyle::trailing
                             : SQLCommaStyle::leading;
    // Stored widths are clamped before they become ints.
    auto width = [](std::int64_t value) {
        // Clamping happens in 64 bits because a cast first could wrap: 4294967298 would become 2
        // instead of maxWidth. Zero and negative widths become 1.
        return static_cast<int>(std::clamp<std::int64_t>(value, 1, SQLFormatOptions::maxWidth));
    };
    options.indentWidth = width(format.indentWidth());
    options.tabWidth = width(Preferences::textEditing().tabWidth());
    options.preferTabs = format.preferIndentStyle() == PreferencesFormatQueryPreferIndentStyle::tabs;
    return options;
}

}  // namespace cobblemere
