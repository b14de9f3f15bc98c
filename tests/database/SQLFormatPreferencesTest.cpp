/*
 * Checks that the formatter options are rebuilt from the shared preferences on each call. The
 * untouched defaults are compared first, because the setters that follow change the same shared
 * state.
 */
#include "database/SQLFormatPreferences.h"

#include <gtest/gtest.h>

#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesFormatQuery.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "sql/SQLFormatter.h"

namespace cobblemere {
namespace {

TEST(SQLFormatPreferences, FormatterOptionsFollowThePreferences) {
    const PreferencesFormatQuery& format = Preferences::formatQuery();
    EXPECT_EQ(formatSQL("SELECT a, b FROM t;", formatOptionsFromPreferences()),
              formatSQL("SELECT a, b FROM t;", SQLFormatOptions{}));
    format.setKeywordStyle(PreferencesFormatQueryKeywordStyle::lowerCase);
    format.setCommaThatSplitColumnDefinitionStyle(PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle::trailing);
    format.setIndentWidth(6);
    format.setPreferIndentStyle(PreferencesFormatQueryPreferIndentStyle::tabs);
    format.setSemicolonInASeparateLine(true);
    Preferences::textEditing().setTabWidth(4);
    // An indent of 6 columns with tabs of width 4 becomes one tab plus two spaces, which is the
    // "\t  " before each column.
    EXPECT_EQ(formatSQL("SELECT a, b FROM t;", formatOptionsFromPreferences()), "select\n\t  a,\n\t  b\nfrom t\n;\n");
}

}  // namespace
}  // namespace cobblemere
