/*
 * Drives the theme list and the theme editor through real clicks, keys and menus, then compares
 * what is on screen with the stored preferences. The fixture empties both settings stores before a
 * test, and show() builds the list inside a navigation controller and a window. Themes, choices
 * and palettes that a test needs at the start are therefore stored before show(), and the editor
 * is reached by clicking a row's Edit button. Much of the interface settles through the event
 * loop, so steps are followed by drain(), waitFor() or waitUntilQuiet() before their results are
 * read.
 */
#include <QAccessible>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShownControls.h"
#include "UiWait.h"
#include "editor/ui/CMQueryTextView.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/NotificationCenter.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "settings/ui/SettingFontAndColorTableViewController.h"
#include "settings/ui/ThemeDetailTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

// Holds one window with the theme list at its root, plus helpers that read the same state in
// different ways: from the model, from the drawn rows, from the accessibility tree and from the
// settings file. Comparing these shows when one of them has fallen behind the others.
class ThemeScreensTest : public ::testing::Test {
protected:
    // Both stores are emptied because a theme or choice left by an earlier test would change the
    // rows and the checked mark that the next one expects.
    void SetUp() override {
        installQtMainExecutor();
        ASSERT_TRUE(UserDefaults::standard().removeAll());
        ASSERT_TRUE(UbiquitousKeyValueStore::defaultStore().removeAll());
    }
    // The order matters: presented screens go first, then the window, and the executor last. A
    // test that never calls show() arrives here with a null list and an empty window pointer.
    void TearDown() override {
        dismissPresented(list);
        window.reset();
        removeQtMainExecutor();
    }
    const PreferencesFontAndColor& prefs() { return Preferences::fontAndColor(); }

    // Only the window is owned by the fixture; the two controllers are created raw and handed on,
    // the list to the navigation controller and that one to the window. The drain at the end lets
    // queued work finish before a test reads the rows.
    void show() {
        list = new SettingFontAndColorTableViewController;
        navigation = new NavigationController(list);
        window = std::make_unique<Window>();
        window->setRootViewController(navigation);
        window->resize(520, 640);
        window->show();
        ASSERT_TRUE(drain());
    }
    QTreeWidget* tree() { return list->tableView()->treeWidget(); }
    // Gives the theme names in the order of the list's items, so comparisons cover order as well
    // as content.
    Names rows() {
        Names names;
        for (const auto& item : list->items()) names.push_back(item.themeName);
        return names;
    }
    // Reads the selection from the list's items and gives an empty string if none is selected.
    // shownCheckedRow() reads the drawn row instead, so the two can disagree if a redraw is
    // missed.
    std::string checked() {
        for (const auto& item : list->items())
            if (item.isSelected) return item.themeName;
        return {};
    }
    // The mark a person sees: the row drawn with the check mark.
    std::string shownCheckedRow() {
        // The check mark is recognised by a non-empty accessible description on column 0 of the
        // row. The first such row wins, and no mark gives an empty string.
        for (int r = 0; r < static_cast<int>(list->items().size()); ++r) {
            if (!list->tableView()->item({0, r})->data(0, Qt::AccessibleDescriptionRole).toString().isEmpty())
                return list->items()[r].themeName;
        }
        return {};
    }
    // The rows a screen reader reads as checked, and as checkable.
    std::pair<Names, std::size_t> readerCheckedRows() {
        // Without an accessible interface or a table interface the loop is skipped and the result
        // is no names and a count of 0, which fails the comparison in the test without a null
        // dereference.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list->tableView()->treeWidget());
        QAccessibleTableInterface* table = a ? a->tableInterface() : nullptr;
        Names names;
        std::size_t checkable = 0;
        for (int r = 0; table && r < table->rowCount(); ++r) {
            QAccessibleInterface* row = table->cellAt(r, 0);
            if (row->state().checked) names.push_back(row->text(QAccessible::Name).toStdString());
            checkable += row->state().checkable ? 1 : 0;
        }
        return {names, checkable};
    }
    // Gives null both when nothing is presented and when the presented screen is not an alert, so
    // tests can poll it with waitFor().
    AlertController* alertOf(ViewController* screen) {
        return qobject_cast<AlertController*>(screen->presentedViewController());
    }
    std::string storedFile() {
        std::ifstream in(UserDefaults::standard().path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Opens the context menu of the row with this text and picks one item from it.
    void rightClickRow(const QString& text, const QString& menuItem) {
        QAbstractItemView* view = viewShowingRow(text);
        ASSERT_NE(view, nullptr) << text.toStdString();
        // visualRect() is in viewport coordinates, which is why the click goes to view->viewport()
        // and not to the view itself.
        const QPoint at = view->visualRect(shownRow(view, text)).center();
        bool clicked = false;
        // The item is picked inside the callback given to rightClick(), and the flag carries the
        // outcome back out to the check below.
        rightClick(view->viewport(), at, [&] { clicked = clickMenuItem(menuItem); });
        EXPECT_TRUE(clicked) << menuItem.toStdString();
        ASSERT_TRUE(drain());
    }
    // Clicks the Edit button of the named row and returns the editor once it is on top of the
    // navigation stack. The result is null if the row, the button or the editor is not found, so
    // callers assert on it before going on.
    ThemeDetailTableViewController* openEditorOf(const std::string& name) {
        const auto& items = list->items();
        for (int r = 0; r < static_cast<int>(items.size()); ++r) {
            if (items[r].themeName != name) continue;
            QToolButton* button = list->editButton(r);
            // EXPECT is used here because the fatal ASSERT macros of GoogleTest work only in
            // functions that return void.
            EXPECT_TRUE(button && isShownInsideWindow(button) && button->isEnabled());
            if (!button) return nullptr;
            clickWidget(button);
            // The result of the wait is not needed: if the editor never arrives, the cast in the
            // return statement gives null.
            waitFor([&] { return qobject_cast<ThemeDetailTableViewController*>(navigation->topViewController()); });
            EXPECT_TRUE(drain());
            return qobject_cast<ThemeDetailTableViewController*>(navigation->topViewController());
        }
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }
    // Replaces the field's text the way a person would and commits it with Return. An empty text
    // types nothing after the Backspace, so the field is committed empty; the font size and rename
    // tests rely on that.
    void typeInto(QLineEdit* field, const QString& text) {
        ASSERT_TRUE(field && isShownInsideWindow(field) && field->isEnabled());
        clickWidget(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(drain());
    }
    // Stores a copy of the built-in light theme under a new name. The creation time is passed in
    // so that tests control the order: themes given 10 and 20 are expected in that order below the
    // built-in rows.
    void storeUserTheme(const std::string& name, double creationTime) {
        CMTextAppearance theme = CMTextAppearance::lightAppearance();
        theme.textAppearanceName = name;
        theme.creationTime = creationTime;
        theme.saveToThemes();
    }

    std::unique_ptr<Window> window;
    // A QPointer turns null when the controller is destroyed, so it never dangles after the window
    // has gone.
    QPointer<SettingFontAndColorTableViewController> list;
    NavigationController* navigation = nullptr;
};

TEST_F(ThemeScreensTest, AddChooseAndDeleteAsAPersonDoes) {
    show();
    EXPECT_EQ(rows(), (Names{"Light", "Dark"}));
    EXPECT_EQ(shownCheckedRow(), "Light");
    // The pair reads as: \"Light\" is the one checked row, and both rows can be checked.
    EXPECT_EQ(readerCheckedRows(), std::make_pair(Names{"Light"}, std::size_t{2}));
    // The built-in rows offer no deletion.
    EXPECT_FALSE(list->canEditRow(*list->tableView(), {0, 0}));
    EXPECT_FALSE(list->canEditRow(*list->tableView(), {0, 1}));

    // Clicking the checked row writes nothing.
    ASSERT_TRUE(clickRow("Light"));
    ASSERT_TRUE(waitUntilQuiet());
    // The choice is already \"Light\" by default, so the key must still be missing from the file
    // after the click.
    EXPECT_EQ(storedFile().find("PreferencesFontAndColorLightModeThemeName"), std::string::npos) << storedFile();

    ASSERT_TRUE(clickShown("Add Theme"));
    ASSERT_TRUE(waitFor([&] { return rows().size() == 3; }));
    ASSERT_TRUE(clickShown("Add Theme"));
    ASSERT_TRUE(waitFor([&] { return rows().size() == 4; }));
    // New themes take the next free number after the name \"Light\", and adding them does not move
    // the selection.
    EXPECT_EQ(rows(), (Names{"Light", "Dark", "Light 2", "Light 3"}));
    EXPECT_EQ(checked(), "Light");

    rightClickRow("Light 2", "Delete");
    AlertController* alert = alertOf(list);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Delete theme \"Light 2\"?");
    EXPECT_EQ(alert->message(), "Theme \"Light 2\" will be deleted.");
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitFor([&] { return rows().size() == 3; }));

    ASSERT_TRUE(clickShown("Add Theme"));
    ASSERT_TRUE(waitFor([&] { return rows().size() == 4; }));
    // Deleting \"Light 2\" freed its number, so the next theme gets that name again. It still
    // lands at the end, which shows that the rows do not follow the alphabet.
    EXPECT_EQ(rows(), (Names{"Light", "Dark", "Light 3", "Light 2"}));
    EXPECT_EQ(checked(), "Light");

    // Choosing by a click moves the mark; Cancel in the confirmation keeps the theme.
    ASSERT_TRUE(clickRow("Light 3"));
    ASSERT_TRUE(waitFor([&] { return checked() == "Light 3"; }));
    EXPECT_EQ(prefs().lightModeThemeName(), "Light 3");
    EXPECT_EQ(shownCheckedRow(), "Light 3");
    // All four rows are checkable now, and the mark has moved and was not added a second time.
    EXPECT_EQ(readerCheckedRows(), std::make_pair(Names{"Light 3"}, std::size_t{4}));
    rightClickRow("Light 3", "Delete");
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(rows().size(), 4u);
}

// The two modes hold different choices at the start, light \"Other\" and dark \"Mine\", so a
// deletion that touched the wrong mode would show.
TEST_F(ThemeScreensTest, DeleteKeyOnTheCheckedThemeKeepsTheOtherModesChoice) {
    storeUserTheme("Mine", 10);
    storeUserTheme("Other", 20);
    prefs().setLightModeThemeName("Other");
    prefs().setDarkModeThemeName("Mine");
    show();
    EXPECT_EQ(checked(), "Other");
    // The click makes the row current, since the Delete key acts on the tree and is not given a
    // row.
    ASSERT_TRUE(clickRow("Other"));
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return alertOf(list) != nullptr; }));
    EXPECT_EQ(alertOf(list)->title(), "Delete theme \"Other\"?");
    ASSERT_TRUE(clickShown("OK"));
    // The wait compares the full list of names, so it ends only when \"Other\" has gone and the
    // rest is still in order.
    ASSERT_TRUE(waitFor([&] { return rows() == Names{"Light", "Dark", "Mine"}; }));
    EXPECT_EQ(prefs().lightModeThemeName(), "Mine");  // the row above
    EXPECT_EQ(prefs().darkModeThemeName(), "Mine");   // the other mode's choice stays
    EXPECT_EQ(checked(), "Mine");
}

// The palette is set before show(), so the list is dark from its first drawing. Choosing \"Night\"
// must then change the dark mode's choice and leave the light one at \"Light\".
TEST_F(ThemeScreensTest, ADarkPaletteMarksAndChoosesTheDarkModeTheme) {
    storeUserTheme("Night", 10);
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    // A window colour of 30 under a text colour of 230 makes the palette plainly dark.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    show();
    EXPECT_EQ(shownCheckedRow(), "Dark");
    ASSERT_TRUE(clickRow("Night"));
    ASSERT_TRUE(waitFor([&] { return checked() == "Night"; }));
    EXPECT_EQ(prefs().darkModeThemeName(), "Night");
    EXPECT_EQ(prefs().lightModeThemeName(), "Light");
    // The palette belongs to the whole application and the interface style is set through the
    // class, so both are put back for the tests that follow.
    QApplication::setPalette(saved);
    PreferencesFontAndColor::setCurrentInterfaceStyle(UserInterfaceStyle::light);
}

TEST_F(ThemeScreensTest, SixteenThemesRefuseASeventeenthAndOutsideChangesRebuild) {
    // Fourteen stored themes and the two built-in ones make 16. The names run from T10 to T23 and
    // the creation times from 100 to 113.
    for (int i = 0; i < 14; ++i) storeUserTheme("T" + std::to_string(i + 10), 100 + i);
    show();
    EXPECT_EQ(rows().size(), 16u);
    const std::string before = storedFile();
    ASSERT_TRUE(clickShown("Add Theme"));
    ASSERT_TRUE(waitFor([&] { return alertOf(list) != nullptr; }));
    EXPECT_EQ(alertOf(list)->message(), "Max theme count is 16.");
    ASSERT_TRUE(clickShown("OK"));
    // The file is compared as a whole, so a refused addition may not leave even a partial entry
    // behind.
    EXPECT_EQ(storedFile(), before);

    // A change made elsewhere (another screen, the cloud mirror) reaches the list.
    prefs().removeStoredThemes({"T10", "T11"});
    prefs().setLightModeThemeName("T12");
    // Removing two of 16 leaves 14. Both conditions are waited for together because the removal
    // and the new choice are separate changes.
    ASSERT_TRUE(waitFor([&] { return rows().size() == 14 && checked() == "T12"; }));
}

TEST_F(ThemeScreensTest, EditorStoresAndPostsEveryStep) {
    storeUserTheme("Mine", 10);
    prefs().setLightModeThemeName("Mine");
    show();
    // Declared before the observer's token, so it is destroyed after it; the callback writes to
    // this vector by reference.
    std::vector<CMTextAppearance> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        CMTextAppearance::CMTextAppearanceDidUpdateNotification,
        [&](const Notification& n) { posted.push_back(*CMTextAppearance::updatedAppearance(n)); });
    ThemeDetailTableViewController* editor = openEditorOf("Mine");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Mine");

    // A colour: the keyword row opens the live picker; each typed colour is stored and posted.
    ThemeDetailColorCellContentView* keyword = editor->colorCell({0, 1});
    ASSERT_TRUE(keyword && isShownInsideWindow(keyword));
    clickWidget(keyword);
    ASSERT_TRUE(waitFor([&] { return editor->colorPicker() && editor->colorPicker()->isVisible(); }));
    QLineEdit* html = nullptr;
    // The picker's hex field is found by its content, a text that starts with '#', as no name for
    // it is used here.
    for (QLineEdit* field : editor->colorPicker()->findChildren<QLineEdit*>()) {
        if (field->text().startsWith('#')) html = field;
    }
    ASSERT_NE(html, nullptr);
    // The steps are in lower case because QColor::name() gives \"#rrggbb\" in lower case and the
    // comparison is by text.
    for (const char* step : {"#ff0000", "#00ff00", "#0000ff"}) {
        html->selectAll();
        QTest::keyClicks(html, step);
        QTest::keyClick(html, Qt::Key_Return);
        // The wait covers both the stored theme and the last posted one. Its result is dropped so
        // that the checks below report which of the two differs and by what colour.
        waitFor([&] {
            return toQColor(prefs().textAppearances().at("Mine").keywordColor).name().toStdString() == step &&
                   !posted.empty() && toQColor(posted.back().keywordColor).name().toStdString() == step;
        });
        EXPECT_EQ(toQColor(prefs().textAppearances().at("Mine").keywordColor).name().toStdString(), step);
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(toQColor(posted.back().keywordColor).name().toStdString(), step);
    }
    // At least one post for each of the three colours; more are allowed, so the count is a lower
    // bound.
    EXPECT_GE(posted.size(), 3u);
    editor->colorPicker()->hide();
    EXPECT_EQ(toQColor(editor->colorCell({0, 1})->item().color).name(), "#0000ff");

    // Font size through the field, then the face: each keeps the other.
    typeInto(editor->fontSizeCell()->numberTextField(), "22");
    EXPECT_EQ(prefs().textAppearances().at("Mine").textFont.pointSize, 22);
    QComboBox* font = editor->fontField();
    ASSERT_TRUE(font && isShownInsideWindow(font) && font->count() > 0);
    // The End key picks the last entry of the combo box, so its text is read beforehand as the
    // expected face.
    const QString face = font->itemText(font->count() - 1);
    font->setFocus();
    QTest::keyClick(font, Qt::Key_End);
    waitFor([&] { return prefs().textAppearances().at("Mine").textFont == CMFont{face.toStdString(), 22}; });
    EXPECT_EQ(prefs().textAppearances().at("Mine").textFont, (CMFont{face.toStdString(), 22}));
    // One step up takes 22 to 23, and the face chosen just before must survive it.
    clickWidget(editor->fontSizeCell()->stepper()->incrementButton());
    EXPECT_EQ(prefs().textAppearances().at("Mine").textFont, (CMFont{face.toStdString(), 23}));
}

// Each typed text must end up as the same size in three places: the field, the stepper and the
// stored theme.
TEST_F(ThemeScreensTest, FontSizeFieldRules) {
    storeUserTheme("Mine", 10);
    show();
    ThemeDetailTableViewController* editor = openEditorOf("Mine");
    ASSERT_NE(editor, nullptr);
    QLineEdit* field = editor->fontSizeCell()->numberTextField();
    // Sizes are held between 1 and 128, so \"0\" gives 1 while \"500\" and \"inf\" give 128, and
    // \"12.9\" drops its fraction. Text that does not count as a number gives 18. That is a fixed
    // fallback and not the previous size: the empty text comes right after 12, and \" 12\" right
    // after 128.
    const std::vector<std::pair<QString, int>> cases = {{"0", 1},   {"3", 3},    {"500", 128}, {"12.9", 12},
                                                        {"", 18},   {"nan", 18}, {"inf", 128}, {" 12", 18},
                                                        {"30", 30}, {"1", 1}};
    for (const auto& [text, size] : cases) {
        typeInto(field, text);
        // The field is read back as well, because it must show the corrected size and not the text
        // that was typed.
        EXPECT_EQ(field->text().toInt(), size) << text.toStdString();
        EXPECT_EQ(editor->fontSizeCell()->stepper()->value(), size) << text.toStdString();
        EXPECT_EQ(prefs().textAppearances().at("Mine").textFont.pointSize, size) << text.toStdString();
    }
    // The stepper stops at its ends.
    typeInto(field, "128");
    EXPECT_FALSE(editor->fontSizeCell()->stepper()->incrementButton()->isEnabled());
    typeInto(field, "1");
    EXPECT_FALSE(editor->fontSizeCell()->stepper()->decrementButton()->isEnabled());
}

TEST_F(ThemeScreensTest, RenameKeepsChoiceAndPlaceAndRefusesCollisions) {
    storeUserTheme("Mine", 10);
    storeUserTheme("Other", 20);
    prefs().setLightModeThemeName("Mine");
    show();
    ThemeDetailTableViewController* editor = openEditorOf("Mine");
    ASSERT_NE(editor, nullptr);
    QLineEdit* name = editor->nameCell()->textField();

    typeInto(name, "Ours");
    EXPECT_EQ(editor->title(), "Ours");
    EXPECT_EQ(prefs().lightModeThemeName(), "Ours");
    // \"Ours\" must stand at index 2, where \"Mine\" was, behind the two built-in rows and ahead
    // of \"Other\".
    ASSERT_TRUE(waitFor([&] { return list->items().size() == 4 && list->items()[2].themeName == "Ours"; }));

    // Taken after the successful rename, so it is the state that the refused names below must
    // leave untouched.
    const auto before = prefs().fontAndColorThemes();
    // Refused silently: reserved names and the theme's own.
    for (const QString text : {"DARK", "light", "", "Ours"}) {
        typeInto(name, text);
        EXPECT_EQ(name->text(), "Ours") << text.toStdString();
        EXPECT_EQ(editor->presentedViewController(), nullptr);
    }
    // Refused with a message: another theme's name in any letter case.
    typeInto(name, "OTHER");
    // This alert is presented by the editor, not by the list.
    ASSERT_TRUE(waitFor([&] { return alertOf(editor) != nullptr; }));
    ASSERT_TRUE(clickShown("OK"));
    EXPECT_EQ(name->text(), "Ours");
    EXPECT_EQ(prefs().fontAndColorThemes(), before);

    // A long name keeps its first 24 user-perceived characters (é written as e + combining mark).
    const QString e = QString::fromUtf8("e\u0301");
    // Thirty letters of two code points each make 60 code points. Keeping 24 characters means
    // keeping 48 of them; a cut at 24 code points would leave only 12 letters.
    QApplication::clipboard()->setText(e.repeated(30));
    clickWidget(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Return);
    waitFor([&] { return editor->title() == e.repeated(24).toStdString(); });
    EXPECT_EQ(editor->title(), e.repeated(24).toStdString());
    // A text shorter than the limit comes back unchanged.
    EXPECT_EQ(ThemeDetailNameCellContentView::leadingCharacters("abc", 24), "abc");
}

// A changed copy of the built-in dark theme is stored under its own name, so it stands in for the
// built-in one. Reset must remove that stored entry, and the editor and an open SQL view must both
// return to the built-in colours.
TEST_F(ThemeScreensTest, ResetGivesDarkItsBuiltInValuesBack) {
    CMTextAppearance dark = CMTextAppearance::darkAppearance();
    dark.commentColor = CMColor{1, 0, 0, 1};
    dark.saveToThemes();
    prefs().setLightModeThemeName("Dark");  // so the open SQL editor uses it whatever the look
    show();
    // This view is not part of the window, so it can learn of the change only through the shared
    // preferences or their notifications.
    CMQueryTextView sqlEditor;
    ASSERT_TRUE(waitFor([&] { return sqlEditor.textAppearance().commentColor == dark.commentColor; }));
    ThemeDetailTableViewController* editor = openEditorOf("Dark");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameCell(), nullptr);  // built-in themes keep their names
    EXPECT_EQ(editor->colorCell({0, 4})->item().color, dark.commentColor);
    ASSERT_TRUE(clickShown("Reset"));
    waitFor([&] {
        return prefs().fontAndColorThemes().empty() &&
               editor->colorCell({0, 4})->item().color == CMTextAppearance::darkAppearance().commentColor;
    });
    // An empty map shows that Reset drops the override and does not store a second copy of the
    // built-in values.
    EXPECT_TRUE(prefs().fontAndColorThemes().empty());
    EXPECT_EQ(editor->textAppearance(), CMTextAppearance::darkAppearance());
    EXPECT_EQ(editor->colorCell({0, 4})->item().color, CMTextAppearance::darkAppearance().commentColor);
    EXPECT_TRUE(waitFor([&] { return sqlEditor.textAppearance() == CMTextAppearance::darkAppearance(); }));
}

// Uses a colour row on its own, without show(), and counts how often it really applies an item.
TEST_F(ThemeScreensTest, ColorRowsShowAnEqualItemOnce) {
    ThemeDetailColorCellContentView row;
    ThemeDetailCellItem item{"Keyword", CMColor{1, 0, 0, 1}, CMFont{"Mono", 14}, CMColor{0, 0, 0, 1}, false};
    row.setItem(item);
    row.setItem(item);
    // The second setItem() carries an equal item and must not be applied again.
    EXPECT_EQ(row.applyCount(), 1);
    row.resize(300, 40);
    const QImage drawn = row.grab().toImage();
    // In a 300 by 40 image this samples the point (270, 20), 30 pixels in from the right edge and
    // halfway down.
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 30, drawn.height() / 2), QColor(255, 0, 0));  // the swatch
    EXPECT_EQ(drawn.pixelColor(3, 3), QColor(0, 0, 0));                                      // the theme's background
    EXPECT_EQ(row.swatch()->size(), QSize(60, 24));
    item.color = CMColor{0, 1, 0, 1};
    row.setItem(item);
    // One changed field is enough to make the item unequal, so the count goes from 1 to 2.
    EXPECT_EQ(row.applyCount(), 2);
}

// Checks only that the two pictures can be written; their content is for a person to look at. The
// files go into a folder beside the test program.
TEST_F(ThemeScreensTest, Screenshots) {
    storeUserTheme("Evening", 10);
    // Starts from the stored copy of the light theme, so the colours not set below keep their
    // light values.
    CMTextAppearance evening = prefs().textAppearances().at("Evening");
    evening.backgroundColor = CMColor{0.12, 0.13, 0.16, 1};
    evening.textColor = CMColor{0.9, 0.9, 0.88, 1};
    evening.keywordColor = CMColor{0.98, 0.45, 0.6, 1};
    evening.numberColor = CMColor{0.7, 0.55, 1, 1};
    evening.stringColor = CMColor{0.9, 0.85, 0.45, 1};
    evening.commentColor = CMColor{0.5, 0.55, 0.5, 1};
    evening.saveToThemes();
    show();
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("screenshots");
    EXPECT_TRUE(window->grab().save(dir.filePath("screenshots/theme_list.png")));
    ThemeDetailTableViewController* editor = openEditorOf("Evening");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window->grab().save(dir.filePath("screenshots/theme_editor.png")));
}

}  // namespace
}  // namespace cobblemere
