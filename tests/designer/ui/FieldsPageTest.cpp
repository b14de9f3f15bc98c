/*
 * Exercises the designer's list of fields, where column 0 holds the name and column 1 a summary of
 * type and constraints. Tests add, move, delete or rename fields through the screen and read the
 * rows back with rowTexts. Where the stored result matters, they go on through Apply and
 * runReview, and only then ask the sqlite3 shell what the file holds. Row helpers act on whichever
 * screen is on top, so a test that entered an editor calls goBack before it reads the list.
 */
#include "DesignerTestSupport.h"

#include "designer/ui/AlterTableFieldsTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

class FieldsPage : public DesignerScreenTest {};

// A summary is one line for the type and then one for each constraint. The type line stays even
// when empty, which is why "bare" starts with a line break.
TEST_F(FieldsPage, SummariesListTypeAndConstraints) {
    makeFile(
        "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL DEFAULT 0, "
        "bare NOT NULL, code TEXT UNIQUE, a, b, note TEXT DEFAULT '', qty INT CHECK (qty > 0), UNIQUE(a, b));"
        "INSERT INTO t(code, bare, a, b, qty) VALUES ('x', 1, 1, 2, 3);"
        "CREATE TABLE pair(x, y, PRIMARY KEY (x, y));");
    open("t");
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"id", "bare", "code", "a", "b", "note", "qty"}));
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{
                               "INTEGER\nPRIMARY KEY\nAUTOINCREMENT\nNOT NULL\nDEFAULT 0",
                               "\nNOT NULL",    // no type: the first line is empty
                               "TEXT\nUNIQUE",  // one-column UNIQUE
                               "",              // a UNIQUE over two columns is on neither
                               "",
                               "TEXT\nDEFAULT ''",
                               "INT\nCHECK qty > 0",
                           }));
    // The first window goes before open() builds a second designer and overwrites the designer and
    // navigation pointers.
    window.reset();
    open("pair");
    // Unlike a UNIQUE over two columns, a two-column primary key is listed on both of its fields.
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"\nPRIMARY KEY", "\nPRIMARY KEY"}));
}

// The first line of ink drawn in the rectangle of the picture, or -1 when it is blank.
int firstInkedLine(const QImage& picture, const QRect& rect, const QColor& background) {
    // Ink is a pixel more than 80 grey levels darker than the background: on white (255) it must
    // be below 175. Fainter smoothing at glyph edges is passed over. The rectangle must lie inside
    // the picture, since QImage has no pixels beyond it.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(picture.pixel(x, y)) < qGray(background.rgb()) - 80) return y;
    return -1;
}

TEST_F(FieldsPage, EachFieldsDetailStandsBesideItsNameInsideItsRow) {
    makeFile(
        "CREATE TABLE orders(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, customer TEXT NOT NULL, "
        "total REAL DEFAULT 0 CHECK (total >= 0), note, code TEXT UNIQUE);");
    open("orders");
    QTreeWidget* tree = list();
    ASSERT_NE(tree, nullptr);
    // The picture and the row rectangles must come from the same layout, so pending work is
    // finished before the grab.
    ASSERT_TRUE(waitUntilQuiet());
    const QImage shown = tree->viewport()->grab().toImage();
    const int lineHeight = QFontMetrics(tree->font()).lineSpacing();
    // Starts above the viewport so that a first row at y = 0 passes the order check.
    int previousBottom = -1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        const std::string name = item->text(0).toStdString();
        // Cuts the item's rectangle down to the cell of column 0, so ink from the detail cannot be
        // taken for the name.
        const QRect nameRect = tree->visualItemRect(item).intersected(tree->visualRect(tree->model()->index(i, 0)));
        const QRect detailRect = tree->visualRect(tree->model()->index(i, 1));
        // Line breaks plus one: the detail of id has three breaks and so needs room for four
        // lines.
        const int lines = static_cast<int>(item->text(1).count('\n')) + 1;
        // The row holds every line of its detail, below the row before it.
        EXPECT_GE(detailRect.height(), lines * lineHeight) << name;
        EXPECT_GE(detailRect.top(), previousBottom) << name;
        previousBottom = detailRect.bottom();
        // The name is drawn on the line of the type, not half-way down the constraints.
        if (item->text(1).isEmpty()) continue;
        // Sampled near the lower right corner of the name's own cell, so each row is measured
        // against the colour it is painted on.
        const QColor background = shown.pixelColor(nameRect.right() - 2, nameRect.bottom() - 1);
        const int nameInk = firstInkedLine(shown, nameRect, background);
        const int detailInk = firstInkedLine(shown, detailRect, background);
        // Without this, two blank cells would both give -1 and pass the comparison below as
        // aligned.
        ASSERT_GE(nameInk, 0) << name;
        // A few pixels are allowed because letters of different heights begin their ink on
        // different lines.
        EXPECT_LE(std::abs(nameInk - detailInk), 3) << name << ": " << nameInk << " vs " << detailInk;
    }
}

TEST_F(FieldsPage, AddTwiceGivesTwoUntitledFields) {
    makeFile("CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    open("t");
    for (int i = 0; i < 2; ++i) {
        click("Add");
        auto* editor = page();
        // page() gives the screen on top, which would still be the field list if Add had pushed
        // nothing.
        ASSERT_NE(editor, designer->contentViewController());
        // The new field's name is selected for typing over.
        EXPECT_TRUE(waitFor([&] {
            // Looked up with mustExist false, since a miss during polling would otherwise be
            // recorded as a test failure.
            auto* name = find<QLineEdit>("Field", false);
            return name && name->hasFocus() && name->selectedText() == "Untitled";
        }));
        goBack();
    }
    // Equal names are accepted at this stage: the second Untitled is neither refused nor
    // renumbered.
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"a", "Untitled", "Untitled"}));
}

// The offscreen platform runs no drag sessions: the drop's own move operation and the context
// menu's Move Down (the same move) stand in for the drag.
TEST_F(FieldsPage, TheFirstRowMovedLastBecomesTheLastColumn) {
    makeFile("CREATE TABLE t(a, b, c); INSERT INTO t VALUES (1, 2, 3);");
    open("t");
    // Each call moves a one place: a, b, c becomes b, a, c and then b, c, a. The row is looked up
    // again by its text each time.
    chooseFromContextMenu(row("a"), "Move Down");
    chooseFromContextMenu(row("a"), "Move Down");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"b", "c", "a"}));
    // The target is the index the row ends up at: b goes from 0 to 2, giving c, a, b.
    ASSERT_TRUE(page()->tableView()->moveRow({0, 0}, {0, 2}));  // what dropping b onto a does
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"c", "a", "b"}));
    click("Apply");
    runReview();
    // Values must follow their columns: the row 1, 2, 3 for a, b, c reads 3, 1, 2 in the order c,
    // a, b.
    EXPECT_EQ(shell(file, "SELECT * FROM t;"), "3|1|2\n");
}

TEST_F(FieldsPage, DeletingAKeyFieldTakesItOutOfTheKey) {
    makeFile("CREATE TABLE t(id INTEGER, name TEXT, PRIMARY KEY (id, name)); INSERT INTO t VALUES (1, 'a'), (2, 'b');");
    open("t");
    deleteRow("id");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"name"}));
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"TEXT\nPRIMARY KEY"}));
    click("Apply");
    runReview();
    // The pk column of table_info is the 1-based place in the key, so name has moved up from 2 to
    // 1.
    EXPECT_EQ(shell(file, "SELECT name, pk FROM pragma_table_info('t');"), "name|1\n");
    EXPECT_EQ(shell(file, "SELECT name FROM t ORDER BY name;"), "a\nb\n");
}

// Both views select a column called b, but only uses_b reads it from t, so a match on the column
// name alone would warn too often.
TEST_F(FieldsPage, DeletingAColumnThatAViewUsesWarnsInTheReview) {
    makeFile(
        "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 2);"
        "CREATE TABLE other(b); CREATE VIEW uses_b AS SELECT b FROM t; CREATE VIEW other_b AS SELECT b FROM other;");
    open("t");
    deleteRow("b");
    click("Apply");
    ASSERT_NE(review(), nullptr);
    // The review is only read, never run, so the file keeps column b.
    const std::string prompt = review()->queryEditor()->prompt();
    EXPECT_NE(prompt.find("\"b\" is still used by the view \"uses_b\""), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("other_b"), std::string::npos) << "a view of another table is not named";
    EXPECT_NE(find<QLabel>(prompt, false), nullptr) << "the warning shows above the script";
}

// SQLite compares column names without regard to case, so ID would collide with the existing id.
TEST_F(FieldsPage, ARenameToAnotherFieldsNameInOtherCaseIsRefusedOnThePage) {
    makeFile("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t(name) VALUES ('x');");
    open("t");
    openRow("name");
    type("Field", "ID");
    pressReturn("Field");
    ASSERT_TRUE(waitFor([&] { return alertOver(navigation->topViewController()) != nullptr; }));
    // Answers the alert with its first choice; the editor is then expected to put the old name
    // back.
    alertOver(navigation->topViewController())->choose(0);
    waitFor([&] { return find<QLineEdit>("Field")->text() == "name"; });
    EXPECT_EQ(find<QLineEdit>("Field")->text(), "name");
    // A name that collides with nothing must still be accepted after the refusal.
    type("Field", "title");
    pressReturn("Field");
    goBack();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"id", "title"}));
}

}  // namespace
}  // namespace cobblemere
