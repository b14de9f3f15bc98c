#include "sql/SQLFormatOptions.h"

#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesFormatQuery.h"
#include "foundation/preferences/PreferencesTextEditing.h"

#include <algorithm>

namespace cobblemere {

namespace {

int boundedWidth(std::int64_t width)
{
    return static_cast<int>(std::clamp<std::int64_t>(width, 1, SQLFormatOptions::maxWidth));
}

} // namespace

SQLFormatOptions SQLFormatOptions::bounded() const
{
    SQLFormatOptions copy = *this;
    copy.indentWidth = boundedWidth(indentWidth);
    copy.tabWidth = boundedWidth(tabWidth);
    return copy;
}

SQLFormatOptions formatOptionsFromPreferences()
{
    const PreferencesFormatQuery& format = Preferences::formatQuery();
    SQLFormatOptions options;
    switch (format.keywordStyle()) {
    case PreferencesFormatQueryKeywordStyle::upperCase: options.keywordStyle = SQLKeywordStyle::upperCase; break;
    case PreferencesFormatQueryKeywordStyle::lowerCase: options.keywordStyle = SQLKeywordStyle::lowerCase; break;
    case PreferencesFormatQueryKeywordStyle::original: options.keywordStyle = SQLKeywordStyle::original; break;
    }
    options.semicolonInASeparateLine = format.semicolonInASeparateLine();
    options.commaStyle = format.commaThatSplitColumnDefinitionStyle()
            == PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::trailing
        ? SQLCommaStyle::trailing
        : SQLCommaStyle::leading;
    options.indentWidth = boundedWidth(format.indentWidth());
    options.tabWidth = boundedWidth(Preferences::textEditing().tabWidth());
    options.preferTabs = format.preferIndentStyle() == PreferencesFormatQueryPerferIndentStyle::tabs;
    return options;
}

} // namespace cobblemere
