/*
 * Copies, sorts and deletes through the view and checks what reaches the clipboard, the messages
 * and the screen. An action may come from a key, from the edit menu or from performAction, and
 * canPerformAction tells whether it is on offer. That depends on the kind of selection and on what
 * the screen allows: sorting wants a single column, deleting wants rows. The fake screen records
 * sort changes and deletions in the order they arrive.
 */
#include <gtest/gtest.h>

#include "SpreadsheetViewTestSupport.h"
#include "foundation/ui/EditMenu.h"
#include "grid/SpreadsheetCopyText.h"
#include "platform/ui/Clipboard.h"

namespace cobblemere {
namespace {

using testing::GridFixture;
using testing::selectionOf;
using Type = SpreadsheetSelection::SelectionType;
using Cause = SpreadsheetSelectionChangeCause;
using Action = SpreadsheetViewAction;

SQLiteValue text(const char* value) { return SQLiteValue::text(value); }

TEST(SpreadsheetViewCopy, SelectionSurvivesACSVRoundTrip) {
    GridFixture f;
    f.screen.columns = 3;
    f.screen.rows = 3;
    f.screen.values = {
        {text("a,b"), text("say \"hi\""), text("line\nfeed")},
        {text("lone\rreturn"), text("plain"), SQLiteValue::integer("42")},
        {SQLiteValue::null(), SQLiteValue::blob({0x01, 0xAB}), text(" ")},
    };
    f.attach();

    f.click(f.cellCentre(0, 0));
    f.click(f.cellCentre(2, 2), Qt::ShiftModifier);
    // A known text goes in first, so a copy that did nothing could not pass on what an earlier
    // test left there.
    Clipboard::setString("unchanged");
    f.key(Qt::Key_C, Qt::ControlModifier);
    const std::optional<std::string> copied = Clipboard::string();
    ASSERT_TRUE(copied.has_value());
    // Reading the text back compares the fields themselves, whatever quoting was used. NULL and
    // the blob both come back empty.
    EXPECT_EQ(testing::readCSV(*copied), (std::vector<std::vector<std::string>>{
                                             {"a,b", "say \"hi\"", "line\nfeed"},
                                             {"lone\rreturn", "plain", "42"},
                                             {"", "", " "},
                                         }));
    // Rows end with CR LF and the last one with nothing.
    EXPECT_EQ(copied->substr(copied->size() - 5), "\r\n,, ");
}

TEST(SpreadsheetViewCopy, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        SQLiteValue value;
        std::string field;
    };
    // A comma, a quote, a line feed or a carriage return forces quotes, and a quote inside them is
    // doubled. The blob contains the byte of a comma (0x2C) and still gives an empty field, since
    // its content is not written.
    const std::vector<Case> cases = {
        {text("plain text"), "plain text"},
        {text("a,b"), "\"a,b\""},
        {text("say \"hi\""), "\"say \"\"hi\"\"\""},
        {text("a\nb"), "\"a\nb\""},
        {text("a\rb"), "\"a\rb\""},
        {SQLiteValue::float_("1.5"), "1.5"},
        {SQLiteValue::null(), ""},
        {SQLiteValue::blob({0x00, 0x2C}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheetCSVField(c.value), c.field) << c.value.description();

    // Two rows of two: quoted text fields, then NULL and a blob as one comma.
    EXPECT_EQ(makeSpreadsheetCSVText({{text("a,b"), text("x\"y")}, {SQLiteValue::null(), SQLiteValue::blob({1})}}),
              "\"a,b\",\"x\"\"y\"\r\n,");
}

TEST(SpreadsheetViewCopy, AScreenMaySupplyItsOwnCopyText) {
    GridFixture f;
    f.screen.columns = 2;
    f.screen.rows = 1;
    f.screen.values = {{text("a"), text("b")}};
    f.attach();
    std::size_t fieldsSeen = 0;
    f.view.setSelectionTextMaker([&](const std::vector<std::vector<SQLiteValue>>& rows) {
        // A click on a leading cell selects the whole row, so the maker receives one row with both
        // of its values.
        fieldsSeen = rows.at(0).size();
        return std::string("custom");
    });
    f.click(f.leadingCentre(0));
    f.view.performAction(Action::copy);
    EXPECT_EQ(fieldsSeen, 2u);
    EXPECT_EQ(Clipboard::string(), "custom");
}

TEST(SpreadsheetViewCopy, TooLargeSelectionsAndBlobsAreRefusedWithAMessage) {
    GridFixture f;
    f.screen.columns = 2;
    f.screen.rows = 100'000'000;
    f.screen.virtualRows = true;
    f.attach();

    Clipboard::setString("unchanged");
    // Header positions count from 1, so this is the first data column, with all its hundred
    // million rows.
    f.click(f.headerCentre(1));
    f.view.performAction(Action::copy);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_NE(f.messages[0].find("too large"), std::string::npos);
    EXPECT_EQ(Clipboard::string(), "unchanged");

    // A blob whose hex text would pass the clipboard limit is not copied either.
    GridFixture g;
    g.screen.columns = 1;
    g.screen.rows = 1;
    // A byte takes two digits and a space, so a third of the limit plus one byte is too much: a
    // limit of 100 would give 34 bytes and 102 characters.
    g.screen.values = {{SQLiteValue::blob(std::vector<std::uint8_t>(spreadsheetClipboardByteLimit / 3 + 1, 0xAB))}};
    g.attach();
    QMenu* menu = g.view.makeCellContextMenu({1, 0});
    ASSERT_NE(menu, nullptr);
    testing::actionTitled(menu, "Copy as Hex String")->trigger();
    delete menu;
    ASSERT_EQ(g.messages.size(), 1u);
    // The text put there before the first refusal is still in place, as both fixtures use the same
    // clipboard.
    EXPECT_EQ(Clipboard::string(), "unchanged");
}

TEST(SpreadsheetViewSort, SingleColumnOffersSortAndTheDelegateHearsEachChange) {
    GridFixture f;
    f.screen.columns = 3;
    f.screen.rows = 2;
    f.screen.values = {{text("a"), text("b"), text("c")}, {text("d"), text("e"), text("f")}};
    f.screen.sorting = true;
    registerAppMenuItems();
    f.attach();

    f.click(f.headerCentre(2));
    // For a single column that may be sorted, the sort entries take the place of Share.
    EXPECT_EQ(testing::actionTitles(f.view.editMenu()), (std::vector<std::string>{"Copy", "Sort Asc", "Sort Desc"}));
    EXPECT_FALSE(f.view.canPerformAction(Action::openShareSheet));

    f.view.performEditAction(EditMenuAction::sortColumnDescPressed);
    // The delegate names the key. Header 2 is data column 1, hence "key1", and false stands for
    // descending.
    const SortDescriptor descending{"key1", false};
    EXPECT_EQ(f.view.sortDescriptor(), descending);
    EXPECT_TRUE(f.view.canPerformAction(Action::removeSortColumnPressed));
    f.click(f.headerCentre(3));
    EXPECT_FALSE(f.view.canPerformAction(Action::removeSortColumnPressed));  // not the sorted column

    // Remove Sort works whatever is selected; the delegate gets the descriptor that was in force.
    f.view.performAction(Action::removeSortColumnPressed);
    ASSERT_EQ(f.screen.sortChanges.size(), 2u);
    // The delegate is given the old descriptor: none at the first change, the descending one at
    // the second. The view has already switched by then, so asking it during the second call gives
    // none.
    EXPECT_EQ(f.screen.sortChanges[0], std::nullopt);
    EXPECT_EQ(f.screen.sortChanges[1], descending);
    EXPECT_EQ(f.screen.sortAtNotification[1], std::nullopt);

    // Two columns: Copy and Share, no sorting.
    f.click(f.headerCentre(2), Qt::ShiftModifier);
    EXPECT_TRUE(f.view.canPerformAction(Action::openShareSheet));
    EXPECT_FALSE(f.view.canPerformAction(Action::sortColumnAscPressed));
    f.view.performAction(Action::sortColumnAscPressed);
    // With two columns selected the sort request is ignored, and the count stays at 2.
    EXPECT_EQ(f.screen.sortChanges.size(), 2u);

    // Without sorting allowed a single column is copied and shared like any selection.
    f.screen.sorting = false;
    f.click(f.headerCentre(1));
    EXPECT_TRUE(f.view.canPerformAction(Action::openShareSheet));
    EXPECT_FALSE(f.view.canPerformAction(Action::sortColumnAscPressed));
}

TEST(SpreadsheetViewSort, WithoutADelegateTheKeyIsTheColumnNumber) {
    testing::FakeGridScreen screen;
    screen.columns = 2;
    screen.rows = 1;
    screen.values = {{text("a"), text("b")}};
    SpreadsheetView view;
    view.resize(400, 300);
    view.setDataSource(&screen);
    view.selectColumn(2);
    view.sortSelectedColumn(true);
    // Item 2 is data column 1, so the key is "1".
    EXPECT_EQ(view.sortDescriptor(), (SortDescriptor{"1", true}));
    EXPECT_TRUE(view.isSortedColumnSelected());
}

TEST(SpreadsheetViewDelete, DeleteKeyAsksTheScreenForTheSelectedRowsOnlyWhenAllowed) {
    GridFixture f;
    f.screen.columns = 1;
    f.screen.rows = 5;
    for (int r = 0; r < 5; ++r) f.screen.values.push_back({text("x")});
    f.attach();

    f.click(f.leadingCentre(1));
    f.click(f.leadingCentre(3), Qt::ShiftModifier);
    f.key(Qt::Key_Delete);
    EXPECT_TRUE(f.screen.deletions.empty());  // the screen refuses deletion

    f.screen.deletable = true;
    // The refused key left the selection alone, so the same three rows are now deleted without
    // selecting them again.
    f.key(Qt::Key_Delete);
    ASSERT_EQ(f.screen.deletions.size(), 1u);
    // Both ends belong to the range: rows 1 to 3 are 3 - 1 + 1 = 3 rows.
    EXPECT_EQ(f.screen.deletions[0], (SpreadsheetRowRange{1, 3}));
    EXPECT_EQ(f.screen.deletions[0].count(), 3);

    // A block of cells is no row selection.
    f.click(f.cellCentre(0, 0));
    EXPECT_FALSE(f.view.canPerformAction(Action::delete_));
    // Asking for the action directly gets no further than the key would: without selected rows the
    // screen hears nothing.
    f.view.performAction(Action::delete_);
    EXPECT_EQ(f.screen.deletions.size(), 1u);
}

}  // namespace
}  // namespace cobblemere
