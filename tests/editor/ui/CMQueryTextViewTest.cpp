/*
 * Tests the query view as a user meets it: typing opens a completion list, keys move through it,
 * pick from it or hide it, and themes and preferences change the look of the text. Most tests type
 * with real key events and then read the view's text, its caret and the list. The colouring tests
 * post theme changes and read the colours from the text layout. Some effects come at once and
 * others through the event loop, so the order of checks and waits is part of what is tested.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include "QueryTextViewTestSupport.h"
#include "ShownControls.h"
#include "UiWait.h"
#include "editor/ui/AutoCompletionInputAccessoryViewController.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMQueryTextView.h"
#include "editor/ui/CMQueryTextViewTableViewCell.h"
#include "editor/ui/SQLSyntaxHighlighter.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesFontAndColor.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/ui/Appearance.h"

namespace cobblemere {
namespace {

using testing::waitFor;

// "na" matches exactly the three tables, "nam" only names, and "names.ni" only the field nickname.
// The tests count on these numbers.
std::shared_ptr<AutoCompletionWords> fixtureWords() {
    auto words = std::make_shared<AutoCompletionWords>();
    const auto add = [&](const char* text, AutoCompletionWordType type, const char* db) {
        auto element = std::make_shared<AutoCompletionWordElement>(text, type, db);
        words->generalWords.push_back(element);
        return element;
    };
    for (const char* keyword : {"SELECT", "SET", "FROM", "WHERE"}) add(keyword, AutoCompletionWordType::keyword, "");
    for (const char* table : {"names", "nations", "navy"}) add(table, AutoCompletionWordType::tableName, "main");
    words->tableFieldsDict["names"] = {
        std::make_shared<AutoCompletionWordElement>("nickname", AutoCompletionWordType::fieldName, "main")};
    words->databaseNames = {"main"};
    return words;
}

// Shows the view with the fixture words before each test and reads back what the user would see.
class CMQueryTextViewTest : public testing::QueryTextViewTest {
protected:
    void SetUp() override { show(fixtureWords()); }

    QString text() const { return view->toPlainText(); }
    // Gives an empty string when no row is selected, so a test should check for that before it
    // relies on the word.
    std::string highlighted() {
        const int row = pop().selectedIndex();
        return row < 0 ? std::string() : pop().words()[static_cast<std::size_t>(row)].wordElement->text();
    }
    // Takes a position in the whole document, while the layout's ranges count from the start of
    // their block. The colours sit in these ranges and not in the document's character formats.
    // The result is an invalid colour where no range covers the position.
    QColor colourAt(int position) {
        const QTextBlock block = view->document()->findBlock(position);
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (position - block.position() >= range.start && position - block.position() < range.start + range.length)
                return range.format.foreground().color();
        return {};
    }
};

TEST_F(CMQueryTextViewTest, TypingShowsSuggestionsForTheWordAtTheCaret) {
    QTest::keyClicks(view.get(), "SELECT na");
    ASSERT_FALSE(pop().isHidden());
    std::vector<std::string> texts;
    for (const auto& match : pop().words()) texts.push_back(match.wordElement->text());
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(pop().selectedIndex(), 0);
    // The list stands under the typed word (a window of its own, placed on the screen).
    const QRect word = view->caretRectAt(7).translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(pop().geometry().top(), word.bottom() + 1);
    EXPECT_EQ(pop().geometry().left(), word.left());
}

TEST_F(CMQueryTextViewTest, HorizontalArrowsOnlyHideTheVisibleList) {
    for (int key : {int(Qt::Key_Left), int(Qt::Key_Right)}) {
        SCOPED_TRACE(key);
        view->clear();
        QTest::keyClicks(view.get(), "SELECT na");
        QTest::keyClick(view.get(), Qt::Key_Left);    // hides
        QTest::keyClick(view.get(), Qt::Key_Left);    // moves the caret after the n
        QTest::keyClick(view.get(), Qt::Key_Escape);  // suggestions for n, caret untouched
        ASSERT_FALSE(pop().isHidden());
        const int caret = view->textCursor().position();
        // Between the n and the a there is a character on either side, so both Left and Right have
        // somewhere to go if the key is not swallowed.
        ASSERT_EQ(caret, 8);
        QTest::keyClick(view.get(), Qt::Key(key));
        EXPECT_TRUE(pop().isHidden());
        EXPECT_EQ(view->textCursor().position(), caret);
        EXPECT_EQ(text(), QStringLiteral("SELECT na"));
        // With the list hidden the same key moves the caret as usual.
        QTest::keyClick(view.get(), Qt::Key(key));
        EXPECT_EQ(view->textCursor().position(), key == Qt::Key_Left ? caret - 1 : caret + 1);
    }
}

// Escape closes an open list and reopens it for the word at the caret, and neither changes the
// text.
TEST_F(CMQueryTextViewTest, EscapeTogglesTheListAndOtherKeysTypeNormally) {
    QTest::keyClicks(view.get(), "SELECT na");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(pop().isHidden());
    EXPECT_EQ(text(), QStringLiteral("SELECT na"));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(pop().isHidden());
    EXPECT_EQ(pop().words().size(), 3u);
    // Escape where nothing matches shows nothing.
    QTest::keyClicks(view.get(), " zzz");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(pop().isHidden());
    EXPECT_EQ(text(), QStringLiteral("SELECT na zzz"));
}

TEST_F(CMQueryTextViewTest, BackspaceHidesTheListShortlyAfterTheKey) {
    for (int key : {int(Qt::Key_Backspace), int(Qt::Key_Delete)}) {
        SCOPED_TRACE(key);
        view->clear();
        QTest::keyClicks(view.get(), "SELECT nam");
        if (key == Qt::Key_Delete) {
            QTest::keyClick(view.get(), Qt::Key_Left);
            QTest::keyClick(view.get(), Qt::Key_Escape);
        }
        ASSERT_FALSE(pop().isHidden());
        QTest::keyClick(view.get(), Qt::Key(key));
        // The edit itself refreshed the list; the key's follow-up hides it a moment later.
        EXPECT_FALSE(pop().isHidden());
        // The hiding is deferred, so the check above has to come straight after the key, before
        // any waiting lets the follow-up run.
        EXPECT_TRUE(waitFor([&] { return pop().isHidden(); }));
    }
}

TEST_F(CMQueryTextViewTest, ReturnAndTabInsertTheHighlightedWordInPlaceOfTheTypedPart) {
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Tab)}) {
        SCOPED_TRACE(key);
        view->clear();
        QTest::keyClicks(view.get(), "SELECT na");
        QTest::keyClick(view.get(), Qt::Key_Down);
        // Read while the list is open, since the pick closes it and the selection can no longer be
        // asked for.
        const std::string pick = highlighted();
        ASSERT_FALSE(pick.empty());
        QTest::keyClick(view.get(), Qt::Key(key));
        // The typed "na" is replaced and not added to, and the key itself leaves no newline or tab
        // behind.
        EXPECT_EQ(text().toStdString(), "SELECT " + pick);
        EXPECT_TRUE(pop().isHidden());
        EXPECT_EQ(view->textCursor().position(), text().size());
        // One undo brings back what was typed.
        view->undo();
        EXPECT_EQ(text(), QStringLiteral("SELECT na"));
    }
}

TEST_F(CMQueryTextViewTest, PickAfterAQualifierKeepsTheQualifier) {
    // After the dot nothing is typed yet, so the list opens on an empty word and the pick is
    // inserted right behind the qualifier.
    QTest::keyClicks(view.get(), "SELECT * FROM main.");
    ASSERT_FALSE(pop().isHidden());
    EXPECT_EQ(pop().words().size(), 3u);  // the tables of main
    QTest::keyClick(view.get(), Qt::Key_Down);
    const std::string pick = highlighted();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text().toStdString(), "SELECT * FROM main." + pick);

    view->clear();
    QTest::keyClicks(view.get(), "SELECT names.ni");
    ASSERT_FALSE(pop().isHidden());
    // No Down key is needed here, as the first row is selected when the list opens.
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(text(), QStringLiteral("SELECT names.nickname"));
}

TEST_F(CMQueryTextViewTest, TextRulesHookSeesTypedTextButNotKeysTheListTook) {
    std::vector<std::string> asked;
    bool allow = true;
    // The hook gets each piece of text before it goes in, and returning false keeps it out. It may
    // insert something else instead. That insertion does not ask the hook again, or the list of
    // questions below would hold more than two entries.
    view->shouldChangeText = [&](const std::string& replacement) {
        asked.push_back(replacement);
        if (!allow) view->insertText("<" + replacement + ">");
        return allow;
    };
    QTest::keyClicks(view.get(), "SELECT na");
    QTest::keyClick(view.get(), Qt::Key_Return);  // taken by the list
    // The nine typed characters are there, but no "\n" for the Return that picked the word.
    EXPECT_EQ(asked, (std::vector<std::string>{"S", "E", "L", "E", "C", "T", " ", "n", "a"}));
    asked.clear();
    allow = false;
    // The pick has closed the list, so Return and Tab are ordinary input again and reach the hook.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(asked, (std::vector<std::string>{"\n", "\t"}));
    EXPECT_TRUE(text().endsWith(QStringLiteral("<\n><\t>")));
}

TEST_F(CMQueryTextViewTest, KeyboardFrameHeightChoosesTheCompletionView) {
    struct Case {
        int height;
        bool hardware;
    };
    // The boundary lies at 160: a frame of 159 still counts as a hardware keyboard, and 160 brings
    // up the bar.
    for (const Case c : {Case{159, true}, Case{160, false}, Case{0, true}, Case{300, false}}) {
        SCOPED_TRACE(c.height);
        view->keyboardWillShow(QRect(0, 400, 600, c.height));
        EXPECT_EQ(view->isHardwareKeyboardMode(), c.hardware);
        EXPECT_EQ(view->isShowingKeyboardBar(), !c.hardware);
    }
}

TEST_F(CMQueryTextViewTest, LeavingHardwareModeHidesTheListAndFeedsTheBar) {
    QTest::keyClicks(view.get(), "SELECT na");
    ASSERT_FALSE(pop().isHidden());
    view->keyboardWillShow(QRect(0, 100, 600, 300));
    EXPECT_TRUE(pop().isHidden());
    auto& bar = *view->autoCompletionInputAccessoryViewController();
    EXPECT_EQ(bar.view()->height(), 50);
    // The bar stands at the bottom inside the view's frame. QRect::bottom() is inclusive, which
    // accounts for the 1.
    EXPECT_EQ(bar.view()->geometry().bottom(), view->height() - 1 - view->frameWidth());
    QTest::keyClick(view.get(), Qt::Key_M);
    EXPECT_TRUE(pop().isHidden());
    // The added m makes the word "nam", which leaves only names. The bar must follow the typing
    // although the list stays hidden.
    ASSERT_EQ(bar.words().size(), 1u);
    EXPECT_EQ(bar.words()[0].wordElement->text(), "names");
    // A key under a short keyboard frame means a hardware keyboard again.
    view->keyboardWillBeHidden(QRect());
    QTest::keyClick(view.get(), Qt::Key_E);
    EXPECT_TRUE(view->isHardwareKeyboardMode());
    EXPECT_FALSE(view->isShowingKeyboardBar());
}

TEST_F(CMQueryTextViewTest, ReadOnlyViewNeverShowsTheBar) {
    CMQueryTextViewTableViewCell cell;
    auto* shown = new CMQueryTextView;
    cell.setTextView(shown);
    cell.resize(400, 200);
    cell.show();
    // Placing the view in the cell makes it read-only, with no call to setEditable here.
    EXPECT_FALSE(shown->isEditable());
    shown->keyboardWillShow(QRect(0, 0, 400, 300));
    // The tall frame is still taken into account, so the mode does change. Only the bar is held
    // back, because nothing can be typed.
    EXPECT_FALSE(shown->isHardwareKeyboardMode());
    EXPECT_FALSE(shown->isShowingKeyboardBar());

    // An editable view shows it only until it is made read-only.
    view->keyboardWillShow(QRect(0, 0, 400, 300));
    ASSERT_TRUE(view->isShowingKeyboardBar());
    view->setEditable(false);
    EXPECT_FALSE(view->isShowingKeyboardBar());
    // No new keyboardWillShow is sent, so the view must remember the keyboard's state while it is
    // read-only.
    view->setEditable(true);
    EXPECT_TRUE(view->isShowingKeyboardBar());
}

TEST_F(CMQueryTextViewTest, ReadOnlyViewOffersNoCompletion) {
    QTest::keyClicks(view.get(), "SELECT na");
    ASSERT_FALSE(pop().isHidden());
    // The list is open at this moment and has to close with the change. Otherwise Return could
    // still pick a word into text that must not change.
    view->setEditable(false);
    EXPECT_TRUE(pop().isHidden());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(pop().isHidden());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("SELECT na"));
}

TEST_F(CMQueryTextViewTest, ListScrollsWithItsWord) {
    std::string lines;
    // Enough lines to give the view something to scroll when the caret stands at the end.
    for (int i = 0; i < 60; ++i) lines += "SELECT 1;\n";
    view->setPlainText(lines);
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.get(), "SELECT na");
    ASSERT_FALSE(pop().isHidden());
    const int wordStart = view->textCursor().position() - 2;
    const auto wordOnScreen = [&] { return view->viewport()->mapToGlobal(view->caretRectAt(wordStart).topLeft()); };
    // The distance from the word to the list, both in screen coordinates, is the value that must
    // survive the scrolling.
    const QPoint offset = pop().pos() - wordOnScreen();
    const int top = view->caretRectAt(wordStart).top();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 3);
    // Confirms that the view really scrolled. Scrolling back moves the word down, and without
    // movement the last check would pass for nothing.
    ASSERT_GT(view->caretRectAt(wordStart).top(), top);
    EXPECT_EQ(pop().pos() - wordOnScreen(), offset);
}

TEST_F(CMQueryTextViewTest, NewLineIndentationReadsTheDocumentPositions) {
    view->setPlainText(std::string("SELECT '\u00E9',\n  foo(a,"));
    view->moveCursor(QTextCursor::End);
    EXPECT_EQ(view->newLineIndentWidth(), 6);
    view->moveCursor(QTextCursor::Start);
    EXPECT_EQ(view->newLineIndentWidth(), 0);
}

TEST_F(CMQueryTextViewTest, ClickingOrMovingTheCaretHidesTheList) {
    QTest::keyClicks(view.get(), "SELECT na");
    ASSERT_FALSE(pop().isHidden());
    // The click lands inside the same line, in SELECT, so leaving the word is enough to hide the
    // list.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->caretRectAt(2).center());
    EXPECT_TRUE(pop().isHidden());

    view->moveCursor(QTextCursor::End);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_FALSE(pop().isHidden());
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(0);
    // The caret is moved by code here, without a key or a mouse event, and the list must go just
    // the same.
    view->setTextCursor(cursor);
    EXPECT_TRUE(pop().isHidden());
}

// Takes the light theme and changes only its name and keyword colour, so the colour of SELECT
// tells which theme is in effect.
CMTextAppearance themeNamed(const std::string& name, CMColor keyword) {
    CMTextAppearance appearance = CMTextAppearance::lightAppearance();
    appearance.textAppearanceName = name;
    appearance.keywordColor = keyword;
    return appearance;
}

TEST_F(CMQueryTextViewTest, EditingTheThemeInUseRecoloursAndRenamingOnlyRenames) {
    view->applyTextAppearance(themeNamed("Mine", CMColor::fromBytes(10, 20, 30)), true);
    view->setPlainText(std::string("SELECT 1"));
    EXPECT_EQ(colourAt(0), QColor(10, 20, 30));

    // Another theme's edit changes nothing here.
    CMTextAppearance::postDidUpdate(themeNamed("Other", CMColor::fromBytes(200, 0, 0)));
    EXPECT_EQ(colourAt(0), QColor(10, 20, 30));

    CMTextAppearance::postDidUpdate(themeNamed("Mine", CMColor::fromBytes(40, 50, 60)));
    EXPECT_EQ(colourAt(0), QColor(40, 50, 60));

    // A rename carries no colours, so the view only takes over the name and the text keeps its
    // look.
    CMTextAppearance::postNameDidChange("Mine", "Yours");
    EXPECT_EQ(view->textAppearance().textAppearanceName, "Yours");
    EXPECT_EQ(colourAt(0), QColor(40, 50, 60));
    // The view now follows the theme under its new name only.
    CMTextAppearance::postDidUpdate(themeNamed("Mine", CMColor::fromBytes(1, 1, 1)));
    EXPECT_EQ(colourAt(0), QColor(40, 50, 60));
    CMTextAppearance::postDidUpdate(themeNamed("Yours", CMColor::fromBytes(70, 80, 90)));
    EXPECT_EQ(colourAt(0), QColor(70, 80, 90));
}

// A colour change on a long script colours the lines in sight at once and the rest over the
// next turns of the event loop; a newer change wins over one still colouring.
TEST_F(CMQueryTextViewTest, ColourChangesReachEveryLineOfALongScript) {
    view->applyTextAppearance(themeNamed("Mine", CMColor::fromBytes(10, 20, 30)), true);
    std::string script;
    for (int i = 0; i < 3000; ++i) script += "SELECT " + std::to_string(i) + ";\n";
    view->setPlainText(script);
    // The first colouring must be finished, otherwise the later checks could mistake its remains
    // for the result of a colour change.
    ASSERT_TRUE(
        testing::waitFor([&] { return !view->highlighter()->isColouringInSlices(); }, testing::slowMachineBound));
    // Blocks count from 0, so 2999 is the last SELECT line. The final newline adds an empty block
    // after it.
    const int lastLine = view->document()->findBlockByNumber(2999).position();
    EXPECT_EQ(colourAt(lastLine), QColor(10, 20, 30));

    CMTextAppearance::postDidUpdate(themeNamed("Mine", CMColor::fromBytes(40, 50, 60)));
    EXPECT_EQ(colourAt(0), QColor(40, 50, 60));  // in sight: at once
    // Sent with no wait in between, so the colouring for the first update can still be under way.
    // Its colour must not turn up on any of the lines checked below.
    CMTextAppearance::postDidUpdate(themeNamed("Mine", CMColor::fromBytes(70, 80, 90)));
    EXPECT_EQ(colourAt(0), QColor(70, 80, 90));
    ASSERT_TRUE(testing::waitFor([&] { return !view->highlighter()->isRecolouring(); }, testing::slowMachineBound));
    for (int line : {1, 1500, 2999})
        EXPECT_EQ(colourAt(view->document()->findBlockByNumber(line).position()), QColor(70, 80, 90)) << line;

    // A font change colours everything at once, as before.
    CMTextAppearance bigger = themeNamed("Mine", CMColor::fromBytes(1, 2, 3));
    bigger.textFont.pointSize += 4;
    CMTextAppearance::postDidUpdate(bigger);
    // Checked without waiting: nothing may be left for later turns, and the last line already has
    // its new colour.
    EXPECT_FALSE(view->highlighter()->isRecolouring());
    EXPECT_EQ(colourAt(lastLine), QColor(1, 2, 3));
}

// A long script shows its first lines coloured at once; the rest is coloured a slice per turn
// of the event loop, so the window answers meanwhile (a timer posted after the text went in
// runs while the last lines still wait). A comment open across a slice's end continues.
TEST_F(CMQueryTextViewTest, ALongScriptIsColouredInSlicesWhileTheWindowAnswers) {
    view->applyTextAppearance(themeNamed("Mine", CMColor::fromBytes(10, 20, 30)), true);
    CMTextAppearance theme = view->textAppearance();
    const QColor keyword = toQColor(theme.keywordColor);
    const QColor comment = toQColor(theme.commentColor);
    constexpr int lines = 4000;
    constexpr int slice = SQLSyntaxHighlighter::blocksPerSlice;
    std::string script;
    // The comment opens on the last line before the slice boundary and closes on the first line
    // after it. Line number slice therefore gets its colours right only if the open state is
    // carried over the boundary.
    for (int i = 0; i < lines; ++i) {
        if (i == slice - 1)
            script += "/* open\n";
        else if (i == slice)
            script += "still comment */ SELECT 1;\n";
        else
            script += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'text');\n";
    }
    // What is coloured at once depends on what is in sight, so the view has to be on the screen
    // before the text goes in.
    ASSERT_TRUE(testing::isShownInsideWindow(view.get()));
    view->setPlainText(script);

    const auto lastLine = [&] { return view->document()->findBlockByNumber(lines - 1); };
    EXPECT_EQ(colourAt(0), keyword);  // the first screen: coloured at once
    // No format ranges at all means that the highlighter has not reached this line yet.
    EXPECT_TRUE(lastLine().layout()->formats().isEmpty());
    bool answered = false, lastStillPlain = false;
    // The callback writes to local variables by reference, so the test must wait for it before
    // going on.
    QTimer::singleShot(0, view.get(), [&] {
        answered = true;
        lastStillPlain = lastLine().layout()->formats().isEmpty();
    });
    ASSERT_TRUE(testing::waitFor([&] { return answered; }));
    EXPECT_TRUE(lastStillPlain);

    ASSERT_TRUE(
        testing::waitFor([&] { return !view->highlighter()->isColouringInSlices(); }, testing::slowMachineBound));
    EXPECT_EQ(colourAt(lastLine().position()), keyword);
    const QTextBlock continued = view->document()->findBlockByNumber(slice);
    EXPECT_EQ(colourAt(continued.position()), comment);
    EXPECT_EQ(colourAt(continued.position() + 17), keyword);  // SELECT after the comment's end
    EXPECT_EQ(view->toPlainText().toStdString(), script);
}

TEST_F(CMQueryTextViewTest, TabWidthChangeMovesTheTabStops) {
    const double blank = QFontMetricsF(view->font()).horizontalAdvance(QLatin1Char(' '));
    // Setting 4 and then 7 shows a real change whatever width was stored before. The view may hear
    // of it later, hence the waits, and the distance is a floating-point number, hence the
    // tolerance.
    Preferences::textEditing().setTabWidth(4);
    ASSERT_TRUE(waitFor([&] { return qAbs(view->tabStopDistance() - 4 * blank) < 0.01; }));
    Preferences::textEditing().setTabWidth(7);
    EXPECT_TRUE(waitFor([&] { return qAbs(view->tabStopDistance() - 7 * blank) < 0.01; }));
    // Puts the width back to 4, so that later tests do not start with 7.
    Preferences::textEditing().setTabWidth(4);
}

TEST_F(CMQueryTextViewTest, SwitchingToDarkAppliesTheDarkTheme) {
    // As in a screen: the editor is a child of a window.
    QWidget window;
    auto* child = new CMQueryTextView(&window);
    window.show();
    QCoreApplication::processEvents();
    // The palette belongs to the whole application, so it is kept here and set again below.
    // Setting it again also tests the way back to the light theme.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // Lets the view receive the palette change before its theme is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(child->textAppearance().textAppearanceName, "Dark");
    EXPECT_EQ(child->palette().color(QPalette::Base), toQColor(CMTextAppearance::darkAppearance().backgroundColor));
    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    EXPECT_EQ(child->textAppearance().textAppearanceName, "Light");
    // Leaves no fixed interface style behind for the tests that follow.
    PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::unspecified);
}

}  // namespace
}  // namespace cobblemere
