/*
 * Edits cells in place, opens their context menus, and checks what is previewed, shared and
 * painted. Most tests fill a fake screen with values, attach the view and send it clicks and keys.
 * The view passes edits and menu actions on to the screen, whose records the tests then compare.
 * Two numberings meet here: the screen counts data columns from 0, while the view's index paths
 * keep item 0 for the row handle, so data column 0 is item 1.
 */
#include <QAccessible>
#include <QImage>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "SpreadsheetViewTestSupport.h"
#include "grid/SpreadsheetCopyText.h"
#include "platform/ui/Clipboard.h"

namespace cobblemere {
namespace {

using testing::GridFixture;
using testing::selectionOf;
using Cause = SpreadsheetSelectionChangeCause;

SQLiteValue text(const char* value) { return SQLiteValue::text(value); }

// One row: a one-line text, NULL, a blob, a text with a line break.
void fillEditable(GridFixture& f) {
    // Row 1 holds a one-letter text in each column, so cells there can be edited whatever the
    // column, unlike in row 0.
    f.screen.columns = 4;
    f.screen.rows = 2;
    f.screen.values = {{text("abc"), SQLiteValue::null(), SQLiteValue::blob({0x0A, 0xFF, 0x00}), text("two\rlines")},
                       {text("x"), text("y"), text("z"), text("w")}};
    f.view.setEnableSelectedHighlighting(true);
    f.attach();
}

TEST(SpreadsheetCellEditing, SecondClickEditsAndReturnCommitsWhatWasTyped) {
    GridFixture f;
    fillEditable(f);

    f.click(f.cellCentre(0, 0));
    // The first click just selects. It takes another click on the selected cell to open the field.
    EXPECT_FALSE(f.view.editingIndexPath().has_value());
    f.click(f.cellCentre(0, 0));
    ASSERT_EQ(f.view.editingIndexPath(), (SpreadsheetIndexPath{1, 0}));
    DataInputTextField* field = f.view.textField();
    EXPECT_TRUE(field->isVisible());
    // The field lies one pixel inside the cell on all four sides.
    EXPECT_EQ(field->geometry(), f.view.cellRect({1, 0}).adjusted(1, 1, -1, -1));

    QTest::keyClicks(field, "de");
    // Each key is reported as it is typed, so "de" gives two changes before Return, the last one
    // holding the whole text "abcde".
    ASSERT_EQ(f.screen.changedElements.size(), 2u);
    EXPECT_EQ(f.screen.changedElements.back(), text("abcde"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(f.view.editingIndexPath().has_value());
    EXPECT_FALSE(field->isVisible());
    // The stored values are indexed row first, then column, but the edited marks are keyed by
    // column, then row.
    EXPECT_EQ(f.screen.values[0][0], text("abcde"));
    EXPECT_TRUE(f.screen.edited.count({0, 0}));
}

// The field a cell is edited in is named after the cell's column, as the header shows it: a
// reader says which field is being typed into.
TEST(SpreadsheetCellEditing, TheEditingFieldIsNamedAfterItsColumn) {
    GridFixture f;
    fillEditable(f);
    for (int column : {0, 1}) {
        f.click(f.cellCentre(column, 0));
        f.view.setFocus();
        QTest::keyClick(&f.view, Qt::Key_F2);
        // The cell in column 1 is NULL, so the name is also checked on a field that has no text to
        // show.
        ASSERT_EQ(f.view.editingIndexPath(), (SpreadsheetIndexPath{column + 1, 0}));
        DataInputTextField* field = f.view.textField();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), "c" + std::to_string(column));
        // The field must close before the next pass. A click on another cell during an edit opens
        // that cell by itself, and F2 would no longer be what starts the edit.
        QTest::keyClick(field, Qt::Key_Escape);
    }
}

TEST(SpreadsheetCellEditing, EscapeCancelsAndReportsTheValueBeforeTheEdit) {
    GridFixture f;
    fillEditable(f);

    f.view.selectCell({1, 1}, Cause::touch);
    ASSERT_TRUE(f.view.beginEditingSelectedCell());
    QTest::keyClicks(f.view.textField(), "123");
    QTest::keyClick(f.view.textField(), Qt::Key_Escape);
    EXPECT_FALSE(f.view.editingIndexPath().has_value());
    // The typed keys were reported as changes, so the cancel reports "x" once more after them, and
    // the screen holds the old value again.
    EXPECT_EQ(f.screen.changedElements.back(), text("x"));
    EXPECT_EQ(f.screen.values[1][0], text("x"));

    // A refused Return keeps the edit going.
    f.screen.acceptReturn = false;
    // The cancelled cell is still selected, so it can be opened again without another click.
    ASSERT_TRUE(f.view.beginEditingSelectedCell());
    QTest::keyClick(f.view.textField(), Qt::Key_Return);
    EXPECT_TRUE(f.view.editingIndexPath().has_value());
    // Clicking another cell ends it and, as editing was on, edits the clicked cell.
    f.click(f.cellCentre(1, 1));
    EXPECT_EQ(f.view.editingIndexPath(), (SpreadsheetIndexPath{2, 1}));
    EXPECT_EQ(f.view.selection(), selectionOf(1, 1, 1, 1));
}

// A screen that puts a cancelled cell back itself is told when each field opens and when Escape
// cancels it, and is then not told the old value as a change: a value typed before stays, a cell
// typed into for the first time is no longer edited. Tab and Return cancel nothing.
TEST(SpreadsheetCellEditing, EscapeLetsTheScreenPutTheCellBackAsItWasWhenItsFieldOpened) {
    GridFixture f;
    fillEditable(f);
    f.screen.restoresOnCancel = true;

    f.view.selectCell({1, 1}, Cause::touch);
    ASSERT_TRUE(f.view.beginEditingSelectedCell());
    QTest::keyClicks(f.view.textField(), "1");
    QTest::keyClick(f.view.textField(), Qt::Key_Tab);  // kept; the next cell edits
    QTest::keyClick(f.view.textField(), Qt::Key_Escape);
    // These are the screen's pairs of column and row. The cell selected above as {1, 1} is {0, 1}
    // here, and {1, 1} is its right-hand neighbour, which Tab opened.
    EXPECT_EQ(f.screen.editsBegun, (std::vector<SpreadsheetIndexPath>{{0, 1}, {1, 1}}));
    EXPECT_EQ(f.screen.editsCancelled, (std::vector<SpreadsheetIndexPath>{{1, 1}}));
    // The only change is the typed "1". The second field was cancelled untouched and reports
    // nothing.
    EXPECT_EQ(f.screen.changedElements, (std::vector<SQLiteValue>{text("x1")}));

    // Opened again on the kept value, typed over and cancelled: the kept value is back.
    f.view.selectCell({1, 1}, Cause::keyboard);
    ASSERT_TRUE(f.view.beginEditingSelectedCell());
    EXPECT_EQ(f.view.textField()->text().toStdString(), "x1");
    QTest::keyClicks(f.view.textField(), "23");
    QTest::keyClick(f.view.textField(), Qt::Key_Escape);
    EXPECT_FALSE(f.view.editingIndexPath().has_value());
    // One change from the first edit, then "x12" and "x123" from this one, make three. A fourth
    // would be the old value reported on Escape.
    EXPECT_EQ(f.screen.changedElements.size(), 3u) << "the old value was reported as a change";
    EXPECT_EQ(f.screen.values[1][0], text("x1"));
    // The mark belongs to the value kept by Tab, so cancelling the later edit must not clear it.
    EXPECT_TRUE(f.screen.edited.count({0, 1}));

    // A cell typed into for the first time and cancelled is as it was.
    f.view.selectCell({2, 1}, Cause::keyboard);
    ASSERT_TRUE(f.view.beginEditingSelectedCell());
    QTest::keyClicks(f.view.textField(), "9");
    QTest::keyClick(f.view.textField(), Qt::Key_Escape);
    EXPECT_EQ(f.screen.values[1][1], text("y"));
    EXPECT_FALSE(f.screen.edited.count({1, 1}));
    // The three cancels are the cell Tab opened, the reopened cell and this one.
    EXPECT_EQ(f.screen.editsCancelled.size(), 3u);
}

TEST(SpreadsheetCellEditing, OnlyNullAndOneLineTextAreEditedInline) {
    struct Case {
        std::int64_t column;
        bool editable;
    };
    // The columns are those of row 0 in fillEditable: a one-line text, NULL, a blob and a text
    // with a carriage return. The last is refused although it is text, because of its line break.
    for (const Case& c : std::vector<Case>{{0, true}, {1, true}, {2, false}, {3, false}}) {
        // A new fixture for each column keeps an edit left open by one case out of the next.
        GridFixture f;
        fillEditable(f);
        f.view.selectCell({c.column + 1, 0}, Cause::touch);
        EXPECT_EQ(f.view.beginEditingSelectedCell(), c.editable) << "column " << c.column;
        EXPECT_EQ(f.view.editingIndexPath().has_value(), c.editable);
        // A refused cell stays selected.
        EXPECT_EQ(f.view.selection(), selectionOf(c.column, 0, c.column, 0));
    }
}

TEST(SpreadsheetCellEditing, InputFieldShowsNullAndBlobsAsPlaceholders) {
    struct Recorder : DataInputTextFieldDelegate {
        int changes = 0;
        void didChangeElement(DataInputTextField&) override { ++changes; }
        bool canEditAsHex(DataInputTextField& field) override { return field.element().isBlob(); }
        void editAsHex(DataInputTextField&) override {}
    } recorder;
    // The field is declared after the recorder it points to, so it is destroyed first and its
    // delegate outlives it.
    DataInputTextField field;
    field.delegate = &recorder;

    EXPECT_TRUE(field.element().isNull());
    EXPECT_EQ(field.placeholderText(), "(NULL)");
    field.setElement(SQLiteValue::blob(std::vector<std::uint8_t>(12, 1)));
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.placeholderText(), "[BLOB 12 bytes]");
    EXPECT_TRUE(field.canPerformEditAction(EditMenuAction::editAsHexMenuItemPressed));
    EXPECT_EQ(recorder.changes, 0);  // the owner's assignments notify nobody

    // A blob shows as a placeholder while the text itself is empty, so the typed digit replaces
    // the whole value and does not add to it.
    QTest::keyClicks(&field, "7");
    EXPECT_EQ(field.element(), SQLiteValue::text("7"));  // typed digits are text
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.element(), SQLiteValue::text(""));  // emptied is the empty text, not NULL
    EXPECT_EQ(recorder.changes, 2);

    field.setNullMenuItemPressed();
    // The value is already NULL at the second call, which notifies nobody: the count goes from 2
    // to 3, not to 4.
    field.setNullMenuItemPressed();
    EXPECT_TRUE(field.element().isNull());
    EXPECT_EQ(recorder.changes, 3);

    field.enableSetNullMenuItem = false;
    EXPECT_FALSE(field.canPerformEditAction(EditMenuAction::setNullMenuItemPressed));
}

TEST(SpreadsheetCellContextMenu, ItemsFollowTheValueKindAndTheScreen) {
    struct Case {
        std::int64_t column;
        bool editing;
        std::vector<std::string> titles;
    };
    // The kind of value decides the copy and open entries, and a screen that allows editing adds
    // Set NULL. The NULL cell has no entry for copying or sharing.
    const std::vector<Case> cases = {
        {0, false, {"Copy", "Open in Text Editor", "Share"}},
        {0, true, {"Copy", "Open in Text Editor", "Set NULL", "Share"}},
        {1, true, {"Open in Text Editor", "Open in Hex Editor", "Set NULL"}},
        {2, false, {"Copy as Hex String", "Open in Hex Editor", "Share"}},
    };
    for (const Case& c : cases) {
        GridFixture f;
        fillEditable(f);
        f.screen.editing = c.editing;
        QMenu* menu = f.view.makeCellContextMenu({c.column + 1, 0});
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(testing::actionTitles(menu), c.titles) << "column " << c.column;
        EXPECT_EQ(menu->findChild<QPlainTextEdit*>() != nullptr, c.column != 1);  // NULL has no preview
        // Making the menu also selects its cell, and the screen hears of it with the context menu
        // as the cause.
        EXPECT_EQ(f.screen.selectionChanges.back().cause, Cause::contextMenu);
        EXPECT_EQ(f.view.selection(), selectionOf(c.column, 0, c.column, 0));
        // The menu belongs to the caller, who has to delete it.
        delete menu;
    }

    GridFixture refused;
    fillEditable(refused);
    refused.screen.contextMenu = false;
    EXPECT_EQ(refused.view.makeCellContextMenu({1, 0}), nullptr);
}

TEST(SpreadsheetCellContextMenu, ActionsReachTheScreen) {
    GridFixture f;
    fillEditable(f);
    f.screen.editing = true;

    QMenu* menu = f.view.makeCellContextMenu({3, 0});
    testing::actionTitled(menu, "Copy as Hex String")->trigger();
    EXPECT_EQ(Clipboard::string(), "0A FF 00");
    testing::actionTitled(menu, "Open in Hex Editor")->trigger();
    ASSERT_EQ(f.screen.hexEditorOpened.size(), 1u);
    EXPECT_EQ(f.screen.hexEditorOpened[0], SQLiteValue::blob({0x0A, 0xFF, 0x00}));
    // Set NULL works on the stored value without opening a field, and the screen hears of it like
    // any other change.
    testing::actionTitled(menu, "Set NULL")->trigger();
    EXPECT_TRUE(f.screen.values[0][2].isNull());
    EXPECT_TRUE(f.screen.changedElements.back().isNull());
    delete menu;

    // Clicking a text's preview opens the text editor with the value.
    menu = f.view.makeCellContextMenu({1, 0});
    auto* preview = menu->findChild<QPlainTextEdit*>();
    ASSERT_NE(preview, nullptr);
    // The click goes to the viewport because that is the widget of a scroll area that receives the
    // mouse.
    QTest::mouseClick(preview->viewport(), Qt::LeftButton);
    ASSERT_EQ(f.screen.textEditorOpened.size(), 1u);
    EXPECT_EQ(f.screen.textEditorOpened[0], text("abc"));
    delete menu;
}

TEST(SpreadsheetCellContextMenu, PreviewShowsAtMostTheFirst64KB) {
    GridFixture f;
    f.screen.columns = 2;
    f.screen.rows = 1;
    std::string big(300 * 1024, 'q');
    // The first byte of the character is the last one within the limit and its second byte falls
    // just outside. A plain cut would leave half a character, so the preview has to drop it whole.
    big[spreadsheetPreviewByteLimit - 1] = '\xC3';  // a two-byte character across the limit
    big[spreadsheetPreviewByteLimit] = '\xA9';
    f.screen.values = {{SQLiteValue::text(big), SQLiteValue::blob(std::vector<std::uint8_t>(1 << 20, 0x5A))}};
    f.attach();

    QMenu* menu = f.view.makeCellContextMenu({1, 0});
    const QString textPreview = menu->findChild<QPlainTextEdit*>()->toPlainText();
    // What remains is one-byte letters, so limit - 1 bytes are as many characters.
    EXPECT_EQ(textPreview.size(), static_cast<qsizetype>(spreadsheetPreviewByteLimit - 1));
    delete menu;
    menu = f.view.makeCellContextMenu({2, 0});
    const QString blobPreview = menu->findChild<QPlainTextEdit*>()->toPlainText();
    // The last byte has no space after it: two bytes give "5A 5A", which is 2 * 3 - 1 = 5
    // characters.
    EXPECT_EQ(blobPreview.size(), static_cast<qsizetype>(spreadsheetPreviewByteLimit * 3 - 1));  // "5A " per byte
    delete menu;
}

TEST(SpreadsheetCellShare, OffersTheRawValue) {
    struct Case {
        SQLiteValue value;
        std::optional<std::string> text;
        QByteArray data;
    };
    // NULL is shared as the empty text, while a blob has no text at all and goes out as bytes. The
    // expected bytes need an explicit length because the first one is zero and would otherwise end
    // the string.
    const std::vector<Case> cases = {
        {text("a,b"), "a,b", {}},
        {SQLiteValue::integer("12"), "12", {}},
        {SQLiteValue::null(), "", {}},
        {SQLiteValue::blob({0x00, 0xFF}), std::nullopt, QByteArray("\x00\xFF", 2)},
    };
    for (const Case& c : cases) {
        ShareItem item = spreadsheetValueShareItem(c.value);
        EXPECT_EQ(item.text, c.text) << c.value.description();
        EXPECT_EQ(item.data, c.data) << c.value.description();
    }
}

TEST(SpreadsheetCellPainting, EditedCellsGetTheEditedBackgroundAndRowsPastTheDataAreBlank) {
    GridFixture f;
    f.screen.columns = 2;
    f.screen.rows = 2;
    // The texts are empty so that the pixel at the centre of a cell shows its background and not
    // part of a letter.
    f.screen.values = {{text(""), text("")}, {text(""), text("")}};
    // The key is data column 1 in row 0, which the view calls {2, 0} below.
    f.screen.edited[{1, 0}] = true;
    f.attach();

    QImage image(f.viewport()->size(), QImage::Format_RGB32);
    f.viewport()->render(&image);
    const QColor edited = image.pixelColor(f.view.cellRect({2, 0}).center());
    const QColor plain = image.pixelColor(f.view.cellRect({1, 0}).center());
    // The data ends with row 1, yet cellRect still gives a place for row 3, where the blank area
    // can be sampled.
    const QColor belowData = image.pixelColor(f.view.cellRect({1, 3}).center());
    EXPECT_NE(edited, plain);
    EXPECT_EQ(plain, belowData);
    EXPECT_NE(image.pixelColor(f.view.cellRect({0, 0}).center()), plain);  // the grey row handle
}

TEST(SpreadsheetCellEditing, ReloadDataAndScrollSelectsAndEditsTheNewRow) {
    GridFixture f;
    f.screen.columns = 2;
    f.screen.rows = 100;
    for (int r = 0; r < 100; ++r) f.screen.values.push_back({text("a"), text("b")});
    f.view.setEnableSelectedHighlighting(true);
    f.attach();

    f.view.reloadDataAndScroll(99);
    // The edit may begin only after events have been processed, so the test waits for it.
    ASSERT_TRUE(testing::waitFor([&] { return f.view.editingIndexPath().has_value(); }));
    EXPECT_EQ(f.view.selection(), selectionOf(0, 99, 0, 99));
    // The new row sits flush with the lower edge of the viewport.
    EXPECT_EQ(f.view.cellRect({1, 99}).bottom(), f.viewport()->rect().bottom());
    f.view.reloadDataAndScroll(100);  // no such row: nothing happens
    EXPECT_EQ(f.view.selection(), selectionOf(0, 99, 0, 99));
}

}  // namespace
}  // namespace cobblemere
