/*
 * Drives the completion list and the keyboard bar through real key presses and mouse clicks on a
 * shown query view. Typed text is matched against a fixed word set, and the tests then check the
 * selection, the place of the list on the screen and the text left after a pick. The list is used
 * with a hardware keyboard, while keyboardWillShow with a tall frame switches the view to the bar.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QFontMetricsF>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include "QueryTextViewTestSupport.h"
#include "editor/ui/AutoCompletionInputAccessoryViewController.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMQueryTextView.h"

namespace cobblemere {
namespace {

// The counts matter to the tests: "tab" matches seven words, "zeta" three and "zeta12" two. The
// last three tables start with characters outside ASCII, one of them outside the basic plane, for
// the replacement cases of the bar.
std::shared_ptr<AutoCompletionWords> fixtureWords() {
    auto words = std::make_shared<AutoCompletionWords>();
    const auto add = [&](const char* text, AutoCompletionWordType type, const char* db) {
        words->generalWords.push_back(std::make_shared<AutoCompletionWordElement>(text, type, db));
    };
    for (const char* keyword : {"SELECT", "SET", "FROM"}) add(keyword, AutoCompletionWordType::keyword, "");
    for (const char* table : {"tab_a", "tab_b", "tab_c", "tab_d", "tab_e", "tab_f", "tab_g"})
        add(table, AutoCompletionWordType::tableName, "main");
    for (const char* table : {"zeta1", "zeta12", "zeta123", "\u8868\u683C", "\U00020000\u8868", "\u00E9clair"})
        add(table, AutoCompletionWordType::tableName, "main");
    words->tableFieldsDict["tab_a"] = {
        std::make_shared<AutoCompletionWordElement>("amount", AutoCompletionWordType::fieldName, "main"),
        std::make_shared<AutoCompletionWordElement>("address", AutoCompletionWordType::fieldName, "main")};
    words->databaseNames = {"main"};
    return words;
}

// Shows the view with the fixture words before each test and adds helpers that reach rows of the
// list and items of the bar.
class AutoCompletionPopViewTest : public testing::QueryTextViewTest {
protected:
    void SetUp() override { show(fixtureWords()); }

    AutoCompletionInputAccessoryViewController& bar() { return *view->autoCompletionInputAccessoryViewController(); }
    // visualRect is in viewport coordinates, so a row scrolled out or cut off at an edge falls
    // outside the viewport's rectangle.
    bool rowFullyVisible(int row) {
        QListView* table = pop().tableView();
        return table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0)));
    }
    // Item views take mouse events on their viewport, so the click goes there. The row must be
    // scrolled into view for its centre to be hit.
    void clickRow(QListView* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }
    // Returns the position of the word among the current suggestions, or -1 if it is not offered.
    int barItem(const std::string& text) {
        for (std::size_t i = 0; i < bar().words().size(); ++i)
            if (bar().words()[i].wordElement->text() == text) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(AutoCompletionPopViewTest, SevenSuggestionsShowFiveRowsAndTheArrowsStopAtTheEnds) {
    QTest::keyClicks(view.get(), "SELECT tab");
    ASSERT_EQ(pop().words().size(), 7u);
    // Five rows of 28 pixels make 140, so the last two of the seven rows start out of sight.
    EXPECT_EQ(pop().height(), 140);
    EXPECT_EQ(pop().selectedIndex(), 0);
    EXPECT_FALSE(rowFullyVisible(6));

    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(pop().selectedIndex(), 0);
    // Six presses lead from row 0 to row 6, and the list must scroll to keep the selected row
    // visible.
    for (int i = 0; i < 6; ++i) QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(pop().selectedIndex(), 6);
    EXPECT_TRUE(rowFullyVisible(6));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(pop().selectedIndex(), 6);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(pop().selectedIndex(), 5);
    // None of it reached the text.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("SELECT tab"));

    // A new list starts again at its first row, scrolled to the top.
    QTest::keyClicks(view.get(), "_");
    EXPECT_EQ(pop().selectedIndex(), 0);
    EXPECT_TRUE(rowFullyVisible(0));
}

TEST_F(AutoCompletionPopViewTest, ClickOnceHighlightsAndTwiceInserts) {
    QTest::keyClicks(view.get(), "SELECT * FROM tab");
    ASSERT_FALSE(pop().isHidden());
    clickRow(pop().tableView(), 2);
    EXPECT_EQ(pop().selectedIndex(), 2);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("SELECT * FROM tab"));
    // Copied before the second click, because that click inserts the word and closes the list.
    const std::string picked = pop().words()[2].wordElement->text();
    clickRow(pop().tableView(), 2);
    EXPECT_EQ(view->toPlainText().toStdString(), "SELECT * FROM " + picked);
    EXPECT_TRUE(pop().isHidden());
}

TEST_F(AutoCompletionPopViewTest, ListGoesAboveTheWordNearTheScreensBottomAndStaysThereWhileShrinking) {
    // The editor's window stands at the bottom of the screen: a list under a word near its
    // bottom would leave the screen.
    const QRect screen = view->screen()->availableGeometry();
    view->resize(600, 260);
    view->move(screen.x() + 40, screen.y() + screen.height() - view->frameGeometry().height());
    QCoreApplication::processEvents();
    const QRect area(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    // Lines until the word's line would push a three-row list past the screen's bottom.
    while (area.top() + view->caretRectAt(view->textCursor().position()).bottom() + 84 <= screen.bottom())
        QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClicks(view.get(), "zeta");
    // The caret stands after the four letters of "zeta", so this is the position of the z.
    const int wordStart = view->textCursor().position() - 4;
    ASSERT_EQ(pop().words().size(), 3u);
    ASSERT_TRUE(pop().isWindow()) << "a window of its own, not clipped by the editor";
    const QRect word = view->caretRectAt(wordStart).translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The list ends four
    // pixels above the word.
    EXPECT_EQ(pop().geometry().bottom() + 1, word.top() - 4);
    QTest::keyClicks(view.get(), "12");
    ASSERT_EQ(pop().words().size(), 2u);
    // With two rows the list is 56 pixels high instead of 84. Its lower edge must stay by the
    // word, so the upper edge moves down.
    EXPECT_EQ(pop().geometry().bottom() + 1, word.top() - 4);
    EXPECT_EQ(pop().height(), 56);
    EXPECT_TRUE(screen.contains(pop().geometry()));
}

TEST_F(AutoCompletionPopViewTest, WordNearTheScreensRightEdgePullsTheListLeft) {
    // The editor's window stands at the right edge of the screen, its text reaching to it.
    const QRect screen = view->screen()->availableGeometry();
    view->move(screen.x() + screen.width() - view->frameGeometry().width(), screen.y() + 40);
    QCoreApplication::processEvents();
    // The word as far right as its line lets it stand, found in the view's own layout (a blank's
    // width differs from font to font): the most blanks before it that keep it on the first line.
    // The list is wider than the word and the room after it, so it would leave the screen.
    const auto fitsOnFirstLine = [&](int blanks) {
        // Replaces the whole text on each call. The word still fits while the caret after its
        // third letter has the same top as the caret at position 0.
        view->setPlainText(std::string(static_cast<std::size_t>(blanks), ' ') + "tab");
        return view->caretRectAt(blanks + 3).top() == view->caretRectAt(0).top();
    };
    int blanks = 0;
    while (fitsOnFirstLine(blanks + 1) && blanks < 1000) ++blanks;
    ASSERT_GT(blanks, 0);
    ASSERT_LT(blanks, 1000) << "the view does not wrap its lines";
    // The search left other text in the view. Only the blanks are put back, and the word is then
    // typed with keys so that the list opens.
    view->setPlainText(std::string(static_cast<std::size_t>(blanks), ' '));
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.get(), "tab");
    ASSERT_FALSE(pop().isHidden());
    const QRect word = view->caretRectAt(blanks).translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    // Content width = widest text + 50, as wide as under the word; it ends inside the screen.
    double widest = 0;
    for (const auto& match : pop().words())
        widest = std::max(
            widest, QFontMetricsF(view->font()).horizontalAdvance(QString::fromStdString(match.wordElement->text())));
    EXPECT_EQ(pop().width(), int(std::max(100.0, widest + 50)));
    // Makes sure the case is real: placed at the word's left edge, the list would run past the
    // screen.
    ASSERT_LT(screen.x() + screen.width(), word.left() + pop().width());
    EXPECT_TRUE(screen.contains(pop().geometry()));
    EXPECT_LE(pop().geometry().left(), word.left());
    EXPECT_EQ(pop().geometry().top(), word.bottom() + 1);
}

TEST_F(AutoCompletionPopViewTest, KeyboardBarReplacesTheTypedCharacters) {
    view->keyboardWillShow(QRect(0, 0, 600, 300));
    ASSERT_TRUE(view->isShowingKeyboardBar());
    struct Case {
        const char* typed;
        const char* word;
        const char* result;
    };
    const Case cases[] = {
        {"sel", "SELECT", "SELECT"},
        {"SELECT tab_a.am", "amount", "SELECT tab_a.amount"},
        {"SELECT tab_a.", "address", "SELECT tab_a.address"},
        {"SELECT \u8868", "\u8868\u683C", "SELECT \u8868\u683C"},
        {"SELECT \U00020000", "\U00020000\u8868", "SELECT \U00020000\u8868"},
        {"SELECT e\u0301c", "\u00E9clair", "SELECT \u00E9clair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        view->clear();
        view->insertText(c.typed);
        // While the bar is in use, the same suggestions must not open the list as well.
        EXPECT_TRUE(pop().isHidden());
        const int item = barItem(c.word);
        ASSERT_GE(item, 0);
        clickRow(bar().view()->collectionView(), item);
        EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.result));
    }
}

TEST_F(AutoCompletionPopViewTest, KeyboardBarWithoutSuggestionsKeepsItsHeightAndDismissEndsEditing) {
    view->keyboardWillShow(QRect(0, 0, 600, 300));
    view->insertText("SELECT qqq");
    EXPECT_TRUE(bar().words().empty());
    EXPECT_EQ(bar().view()->collectionView()->model()->rowCount(), 0);
    // The bar keeps its 50 pixels with no items, so the editor's layout does not jump while the
    // user types.
    EXPECT_EQ(bar().view()->height(), 50);
    EXPECT_EQ(bar().view()->sizeHint().height(), 50);

    // The view needs the focus first, otherwise its loss after the dismiss button would prove
    // nothing.
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    QTest::mouseClick(bar().view()->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(view->toPlainText(), QStringLiteral("SELECT qqq"));
}

}  // namespace
}  // namespace cobblemere
