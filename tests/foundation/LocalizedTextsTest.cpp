/*
 * Checks the shared interface texts through one table that pairs each text's accessor with the
 * number of arguments it takes. The first test walks the table, fills each text with numbered
 * markers and looks for them in the result, so the table and the texts must change together. The
 * second test pins the full wording of two filled texts, which the markers cannot do.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"

using namespace cobblemere;

namespace {

// Every shared text, with the number of arguments its callers give localizedFormat.
struct SharedText {
    // The accessor returns a reference, which lets the test compare addresses between two calls
    // and not merely the wording.
    const std::string& (*text)();
    std::size_t arguments;
};

const SharedText kSharedTexts[] = {
    {localizedUntitled, 0},
    {localizedOK, 0},
    {localizedCancel, 0},
    {localizedDelete, 0},
    {localizedError, 0},
    {localizedDone, 0},
    {localizedOpen, 0},
    {localizedSelect, 0},
    {localizedRemove, 0},
    {localizedReplace, 0},
    {localizedBrowse, 0},
    {localizedRecents, 0},
    {localizedExternalFiles, 0},
    {localizedAbout, 0},
    {localizedSettings, 0},
    {localizedGeneral, 0},
    {localizedRegexpOperator, 0},
    {localizedEnableForeignKeyConstraints, 0},
    {localizedShowTableRecordCounts, 0},
    {localizedDataEditor, 0},
    {localizedSelectRows, 0},
    {localizedTextEditing, 0},
    {localizedTabWidth, 0},
    {localizedTabKeyBehavior, 0},
    {localizedIndentWhenTypingReturn, 0},
    {localizedFormatQuery, 0},
    {localizedPreferIndentUsing, 0},
    {localizedIndentWidth, 0},
    {localizedKeywordStyle, 0},
    {localizedCommaStyle, 0},
    {localizedSemicolonStyle, 0},
    {localizedPreview, 0},
    {localizedFontAndColor, 0},
    {localizedDeleteConfirmation, 1},
    {localizedDeleteFromDatabaseConfirmation, 1},
    {localizedThisItem, 0},
    {localizedTheseItems, 0},
    {localizedDeleteWarning, 1},
    {localizedRemoveFromListConfirmation, 2},
    {localizedRemoveFromListWarning, 2},
    {localizedReplaceConfirmation, 1},
    {localizedReplaceWarning, 0},
    {localizedNameTaken, 1},
    {localizedLoading, 0},
    {localizedSaving, 0},
    {localizedImportCSV, 0},
    {localizedDatabaseDiff, 0},
    {localizedStatistics, 0},
    {localizedDefault, 0},
    {localizedDefaultKeyword, 0},
    {localizedWithoutRowID, 0},
    {localizedStrict, 0},
    {localizedUnknownError, 0},
    {localizedExportTypeNotSupported, 0},
};

}  // namespace

// Each text is read once and kept, names one thing, and shows every argument its callers pass, in
// order, with no placeholder left over (plain texts show as they stand, so they hold none).
TEST(LocalizedTexts, EveryTextIsKeptDistinctAndTakesItsArguments) {
    std::set<std::string> seen;
    for (const auto& shared : kSharedTexts) {
        const std::string& text = shared.text();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(&shared.text(), &text) << text;  // looked up once
        EXPECT_TRUE(seen.insert(text).second) << "two texts read: " << text;

        // One argument more than the callers give: a text that takes it has a placeholder too many.
        std::vector<std::string> arguments;
        // For a count of 2 this makes <argument 0>, <argument 1> and <argument 2>. The first two
        // must appear in the filled text and the last must not.
        for (std::size_t i = 0; i <= shared.arguments; ++i) arguments.push_back("<argument " + std::to_string(i) + ">");
        const std::string filled = localizedFormat(text, arguments);
        std::size_t at = 0;
        for (std::size_t i = 0; i < shared.arguments; ++i) {
            // Each search starts where the previous marker was found, so a text that shows its
            // second argument before its first fails here. The assertion is fatal and ends the
            // whole test, leaving later entries unchecked.
            at = filled.find(arguments[i], at);
            ASSERT_NE(at, std::string::npos) << text << " lacks " << arguments[i];
        }
        EXPECT_EQ(filled.find(arguments.back()), std::string::npos) << text;
        // A percent sign left after filling means a placeholder was not consumed, so a text in
        // this table cannot show a literal one.
        EXPECT_EQ(filled.find('%'), std::string::npos) << text;
        if (shared.arguments == 0) {
            EXPECT_EQ(filled, text);
        }
    }
}

TEST(LocalizedTexts, ListRemovalQuotesBothNames) {
    EXPECT_EQ(localizedFormat(localizedRemoveFromListConfirmation(), {"a.sqlite", "Recents"}),
              "Are you sure you want to remove \"a.sqlite\" from \"Recents\" list?");
    EXPECT_EQ(localizedFormat(localizedNameTaken(), {"t1"}),
              "The name \"t1\" is already taken. Please choose a different name.");
}
