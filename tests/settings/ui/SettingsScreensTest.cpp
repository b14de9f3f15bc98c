/*
 * Drives the settings screens through their shown widgets, with clicks, keys and pastes, and
 * checks both what is stored and what the screen then shows. The fixture presents the settings
 * over a host screen; tests open a row with open(), change values with choose() or pasteInto(),
 * and read them back through Preferences or the raw UserDefaults keys. Screens react through the
 * Qt event loop, so most steps wait for a condition before going on. The standard defaults are
 * shared by the tests and are cleared before and after each fixture test. The contact route rule
 * is checked separately as a plain table without a window.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ScopedRoutes.h"
#include "ShownControls.h"
#include "UiWait.h"
#include "browser/ui/BrowseLocationsTableViewController.h"
#include "database/SQLFormatPreferences.h"
#include "foundation/ApplicationInfo.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/ui/CMLabelDetailTableViewCell.h"
#include "foundation/ui/CMLabelNumericTextFieldTableViewCell.h"
#include "foundation/ui/OpenExternalURL.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "settings/ui/AboutTableViewController.h"
#include "settings/ui/SettingFormatQueryTableViewController.h"
#include "settings/ui/SettingGeneralTableViewController.h"
#include "settings/ui/SettingsTableViewController.h"
#include "sql/SQLFormatOptions.h"
#include "sql/SQLFormatter.h"

namespace cobblemere {
namespace {

using namespace testing;

// The settings presented over a plain screen in a shown window, as the browser presents them.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        // Cleared before the screens are built, so that rows start from their default values, such
        // as "Default" for the foreign key choice.
        UserDefaults::standard().removeAll();
        window_ = new Window();
        window_->resize(800, 700);
        host_ = new ViewController();
        window_->setRootViewController(host_);
        window_->show();
        host_->present(makeSettingsScreen(), false);
        navigation_ = dynamic_cast<NavigationController*>(host_->presentedViewController());
        ASSERT_NE(navigation_, nullptr);
        // The root list must be showing before a test clicks in it. A fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(waitFor([&] { return viewShowingRow("General") != nullptr; }));
    }
    void TearDown() override {
        // The order matters: the presented screens go first, then the window with its host, while
        // the main executor is still installed.
        dismissPresented(QPointer<ViewController>(host_));
        delete window_;
        // Objects handed to deleteLater() are normally destroyed only when control returns to an
        // event loop. Sending these events now destroys them before the defaults are cleared and
        // the executor is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UserDefaults::standard().removeAll();
        removeQtMainExecutor();
    }

    ViewController* top() const { return navigation_ ? navigation_->topViewController() : nullptr; }
    // Opens a settings row and waits for its screen.
    template <typename Screen>
    Screen* open(const QString& row) {
        // Fatal assertions need a function returning void, so failures here are only recorded. If
        // the screen never came up the cast gives null, which callers that use the result must
        // check.
        EXPECT_TRUE(clickLastRow(row));
        EXPECT_TRUE(waitFor([&] { return dynamic_cast<Screen*>(top()) != nullptr; })) << row.toStdString();
        return dynamic_cast<Screen*>(top());
    }
    // The shown control named so, once it shows.
    static QWidget* shown(const QString& name) {
        QWidget* widget = nullptr;
        waitFor([&] { return (widget = findShown(name)) != nullptr; });
        if (!widget) {
            std::string names;
            for (QWidget* w : shownControls(shownWindows().front())) names += shownName(w).toStdString() + " | ";
            ADD_FAILURE() << "not shown: " << name.toStdString() << " among " << names;
        }
        return widget;
    }
    // The shown control of that kind named so (a row's title label carries the same name).
    template <typename Control>
    static Control* shownControl(const QString& name) {
        // The cast leaves out the title label that shares the control's name. If several controls
        // match, the last one wins; if none shows in time, the failure is recorded and null is
        // returned.
        Control* found = nullptr;
        waitFor([&] {
            for (QWidget* w : shownControls(shownWindows().front()))
                if (auto* c = qobject_cast<Control*>(w); c && shownName(w) == name && isShownInsideWindow(w)) found = c;
            return found != nullptr;
        });
        if (!found) ADD_FAILURE() << "no shown control " << name.toStdString();
        return found;
    }
    // Clicks the last shown row with that text (the root's "About" row sits under an "About" header).
    static bool clickLastRow(const QString& text) {
        QAbstractItemView* view = nullptr;
        if (!waitFor([&] { return (view = viewShowingRow(text)) != nullptr; })) return false;
        // The limit of -1 asks for all matches and the recursive flag includes rows below section
        // headers. Matches come in tree order, so the last "About" is the row and not its header.
        const QModelIndexList hits = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, -1,
                                                          Qt::MatchExactly | Qt::MatchRecursive);
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the view.
        clickWidget(view->viewport(), 1, view->visualRect(hits.back()).center());
        return true;
    }
    // The text a person reads in a choice row's detail.
    static QString detailOf(SettingPreferenceTableViewController* screen, int row) {
        // Rows count from 0. A row without a label-and-detail cell reads as an empty text, which
        // fails the caller's comparison without a crash.
        auto* cell = qobject_cast<CMLabelDetailTableViewCell*>(screen->cellWidget(row));
        return cell ? cell->detailLabel()->text() : QString();
    }
    // Picks an item in the choice popover the row opens.
    void choose(const QString& row, const QString& item) {
        // A failed assertion leaves only this helper; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(clickShown(row));
        ASSERT_TRUE(waitFor([&] { return viewShowingRow(item) != nullptr; })) << item.toStdString();
        ASSERT_TRUE(clickRow(item));
        // Waits until the popover is gone, so that the next click reaches the screen below it.
        // Closing gets the longer time limit.
        ASSERT_TRUE(waitFor([&] { return viewShowingRow(item) == nullptr; }, slowMachineBound))
            << "the choice closes: " << item.toStdString();
    }
    // Puts a text into a field as a person pastes it: select what is there, paste over it.
    static void pasteInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        // Pasting an empty text would leave the selection in place, so emptying the field is done
        // with Backspace.
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
            return;
        }
        // A paste arrives as one edit. Typing "12" key by key would pass through "1", which could
        // be stored on the way and change what the test sees.
        QApplication::clipboard()->setText(text);
        QTest::keySequence(field, QKeySequence::Paste);
    }

    Window* window_ = nullptr;
    ViewController* host_ = nullptr;
    NavigationController* navigation_ = nullptr;
};

TEST_F(SettingsTest, RootListsTheScreensInOrderPushesEachAndDoneClosesEverything) {
    const QStringList rows{"General", "Data Editor", "Text Editing", "Format Query", "Font & Color (Query Editor)",
                           "About"};
    for (const QString& row : rows) EXPECT_NE(viewShowingRow(row), nullptr) << row.toStdString();
    QAbstractItemView* list = viewShowingRow("General");
    ASSERT_NE(list, nullptr);
    EXPECT_LT(shownRow(list, "General").row(), shownRow(list, "Format Query").row());

    // Row text and screen title are kept apart because they can differ: "Font & Color (Query
    // Editor)" opens "Font and Color".
    struct Case {
        QString row;
        std::string title;
    };
    for (const Case& c : {Case{"General", "General"}, Case{"Data Editor", "Data Editor"},
                          Case{"Text Editing", "Text Editing"}, Case{"Format Query", "Format Query"},
                          Case{"Font & Color (Query Editor)", "Font and Color"}, Case{"About", "About"}}) {
        ASSERT_TRUE(clickLastRow(c.row));
        ASSERT_TRUE(waitFor([&] { return top() && top()->title() == c.title; })) << c.title;
        navigation_->popViewController(false);
        // The next round clicks in the root list, so it has to be back on screen first.
        ASSERT_TRUE(waitFor([&] { return viewShowingRow("General") != nullptr; }));
    }

    // Done of the root closes the whole stack.
    ASSERT_TRUE(clickShown("Done"));
    EXPECT_TRUE(waitFor([&] { return host_->presentedViewController() == nullptr; }));
}

// The keyboard alone: arrows and type-ahead only move in the lists, Return or Space opens the
// row once (one Back returns); a click still opens. A reader gets each General row's title and
// the value it shows.
TEST_F(SettingsTest, ArrowsMoveAndReturnOpensOnceAndRowsReadTheirValues) {
    QAbstractItemView* list = viewShowingRow("General");
    ASSERT_NE(list, nullptr);
    // A widget gets keyboard focus only in the active window, so the window is activated before
    // the focus is set and waited for.
    QApplication::setActiveWindow(list->window());
    list->setFocus();
    ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
    auto* root = top();
    // F is the type-ahead key here, as some row titles begin with it; it must move the selection
    // like the arrows do.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_F}) QTest::keyClick(list, key);
    // The checks below expect that nothing happened. Without letting pending work finish they
    // would pass even if a screen were about to open.
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(top(), root) << "a key that moves opened " << (top() ? top()->title() : "");
    EXPECT_EQ(navigation_->viewControllers().size(), 1);

    // Where the type-ahead landed does not matter: Up is pressed until "General" is current, at
    // most 10 times so that a missing row cannot loop forever.
    for (int i = 0; i < 10 && list->currentIndex().data().toString() != "General"; ++i)
        QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().data().toString(), "General");
    EXPECT_EQ(top(), root);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return top() && top()->title() == "General"; }));
    ASSERT_TRUE(waitUntilQuiet());
    // Two controllers are the root and General. A third would mean that one Return was handled
    // twice.
    EXPECT_EQ(navigation_->viewControllers().size(), 2) << "opened twice";

    // General's rows: moving does not open the choice; a reader reads title and value.
    auto* general = dynamic_cast<SettingGeneralTableViewController*>(top());
    ASSERT_NE(general, nullptr);
    QAbstractItemView* rows = general->tableView()->treeWidget();
    rows->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(rows, Qt::Key_Down);
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(general->presentedViewController(), nullptr) << "a key that moves opened a choice";
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->tableInterface(), nullptr);
    // Row 1 is the foreign key choice, the same row that detailOf(general, 1) reads. Its title is
    // the accessible name and its value the description.
    QAccessibleInterface* choice = reader->tableInterface()->cellAt(1, 0);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->text(QAccessible::Name), "Enable Foreign Key Constraints");
    EXPECT_EQ(choice->text(QAccessible::Description), "Default");
    // Blank rows are collected first, so that one failure message names them all.
    QStringList blank;
    for (int r = 0; r < reader->tableInterface()->rowCount(); ++r) {
        if (reader->tableInterface()->cellAt(r, 0)->text(QAccessible::Name).isEmpty()) blank << QString::number(r);
    }
    EXPECT_TRUE(blank.isEmpty()) << "rows read as blank: " << blank.join(", ").toStdString();

    // Back once returns to the root.
    ASSERT_TRUE(clickShown("Back"));
    EXPECT_TRUE(waitFor([&] { return top() == root; }));
}

TEST_F(SettingsTest, BrowserSettingsButtonOpensTheSettingsThroughTheRoute) {
    // navigation_ was set for the stack dismissed here, so top() and open(), which read it, are
    // not used in the rest of this test.
    dismissPresented(QPointer<ViewController>(host_));  // the settings of SetUp
    ScopedRoutes routes;
    // The button gets its screen from this route.
    routes->settingsScreen = [] { return makeSettingsScreen(); };
    auto* locations = new BrowseLocationsTableViewController();
    host_->present(new NavigationController(locations), false);
    ASSERT_TRUE(waitFor([&] { return findShown("Settings") != nullptr; }));
    EXPECT_TRUE(locations->settingsBarButtonItem()->isEnabled()) << "enabled from the start";
    ASSERT_TRUE(clickShown("Settings"));
    // The earlier settings are gone, so this row showing again comes from the click.
    EXPECT_TRUE(waitFor([&] { return viewShowingRow("Format Query") != nullptr; }));
}

TEST_F(SettingsTest, GeneralSwitchesAndChoiceWriteTheirKeysAndFollowOutsideChanges) {
    auto* general = open<SettingGeneralTableViewController>("General");
    ASSERT_NE(general, nullptr);
    auto* regexp = shownControl<QCheckBox>("REGEXP Operator");
    ASSERT_NE(regexp, nullptr);
    ASSERT_TRUE(regexp->isEnabled());
    clickWidget(regexp);
    // From cleared defaults the REGEXP switch starts off and the record count switch below starts
    // on, so one click on each gives opposite results.
    EXPECT_TRUE(Preferences::general().enableRegexpOperator());
    auto* counts = shownControl<QCheckBox>("Show Table Record Counts When Open Database");
    ASSERT_NE(counts, nullptr);
    clickWidget(counts);
    EXPECT_FALSE(Preferences::general().showTableRecordCountsWhenOpenDatabase());

    EXPECT_EQ(detailOf(general, 1), "Default");
    choose("Enable Foreign Key Constraints", "On");
    // The raw key is read as well, since the stored text "on" differs from the "On" shown in the
    // row.
    EXPECT_EQ(UserDefaults::standard().stringValue("PreferencesForeignKeyConstraintsState"), "on");
    EXPECT_TRUE(waitFor([&] { return detailOf(general, 1) == "On"; }));

    // A change made elsewhere (another screen, the cloud mirror) refreshes its row.
    Preferences::general().setForeignKeyConstraintsState(CMDatabaseConstants::ForeignKeyConstraintsState::off);
    Preferences::general().setEnableRegexpOperator(false);
    EXPECT_TRUE(waitFor([&] { return detailOf(general, 1) == "Off"; }));
    EXPECT_TRUE(waitFor([&] { return !regexp->isChecked(); }));
    // Unchecking the box from code must not act like a click. A write in response could turn the
    // preference on again.
    EXPECT_FALSE(Preferences::general().enableRegexpOperator()) << "showing a value wrote nothing back";
}

TEST_F(SettingsTest, DataEditorShowsAnUnknownStoredLimitAsTheDefault) {
    // Stored before the screen opens, so the unknown value is already there when the row is first
    // filled.
    UserDefaults::standard().set("PreferencesLimitRowsStyle", PropertyValue(std::string("Limit5")));
    auto* data = open<SettingDataEditorTableViewController>("Data Editor");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(detailOf(data, 0), "LIMIT 1000");
    choose("Select Rows", "NO LIMIT");
    // The stored name "NoLimit" is not the text of the item, "NO LIMIT".
    EXPECT_EQ(UserDefaults::standard().stringValue("PreferencesLimitRowsStyle"), "NoLimit");
}

// What typing into the tab width stores, and what the field shows afterwards.
TEST_F(SettingsTest, TabWidthAcceptsWhatTheEditorCanUseAndRestoresTheRest) {
    // Differs from the default of 4, so the field showing 8 proves that it read the stored value.
    Preferences::textEditing().setTabWidth(8);
    auto* text = open<SettingTextEditingTableViewController>("Text Editing");
    ASSERT_NE(text, nullptr);
    auto* field = shownControl<QLineEdit>("Tab Width (spaces)");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "8");
    struct Case {
        QString typed;
        // The preference expected after the paste, whether the text was accepted or not.
        std::int64_t stored;
        // True where the field must show the stored number again, fully selected so that the next
        // input replaces it. Where false, the field's text is not checked.
        bool restoredSelected;
    };
    // The cases run in order and each starts from the value the one before left. The first "0"
    // changes 12 to the default 4; the second finds 4 already stored, and the field is restored.
    // "33" and the very long number are refused and keep the 6 stored just before them, while "+7"
    // is read as 7.
    const Case cases[] = {
        {"12", 12, false}, {"0", 4, false},
        {"0", 4, true},  // "0" stores the default; again: nothing changed
        {"", 4, true},     {"abc", 4, true},
        {"6", 6, false},  // empty stores the default; letters store nothing
        {"33", 6, true},   {"1000000000000", 6, true},
        {"-", 6, true},    {"+7", 7, false},
    };
    for (const Case& c : cases) {
        pasteInto(field, c.typed);
        EXPECT_EQ(Preferences::textEditing().tabWidth(), c.stored) << c.typed.toStdString();
        if (c.restoredSelected) {
            EXPECT_EQ(field->text(), QString::number(c.stored)) << c.typed.toStdString();
            EXPECT_EQ(field->selectedText(), field->text()) << c.typed.toStdString();
        }
    }
    // The stepper writes too.
    auto* cell = qobject_cast<CMLabelNumericTextFieldTableViewCell*>(text->cellWidget(0));
    ASSERT_NE(cell, nullptr);
    // Steps up from the 7 that the last case left.
    cell->stepper()->increment();
    EXPECT_EQ(Preferences::textEditing().tabWidth(), 8);
    // Its buttons are named after what they step, as a screen reader reads them.
    for (const auto& [name, stored] :
         {std::pair{"Decrease Tab Width (spaces)", 7}, {"Increase Tab Width (spaces)", 8}}) {
        // These clicks also build on each other: 8 goes down to 7, then back up to 8.
        ASSERT_TRUE(clickShown(name));
        EXPECT_EQ(Preferences::textEditing().tabWidth(), stored) << name;
        EXPECT_EQ(accessibleNameOf(findShown(name)), name);
    }

    choose("Tab Key Behavior", "Inserts Spaces");
    EXPECT_TRUE(Preferences::textEditing().isTabKeyBehaviorSetToInsertsSpaces());
}

TEST_F(SettingsTest, FormatQueryPreviewIsFormattedOnOpeningAndFollowsEveryChange) {
    auto* format = open<SettingFormatQueryTableViewController>("Format Query");
    ASSERT_NE(format, nullptr);
    // Formats the sample afresh with the preferences of the moment, so the expected text changes
    // along with every choice made below.
    auto formatted = [] {
        return formatSQL(SettingFormatQueryTableViewController::previewSampleSQL, formatOptionsFromPreferences());
    };
    // Reads the text the view really shows, or an empty text while there is no cell or text view.
    auto shownPreview = [&] {
        auto* cell = format->previewCell();
        return cell && cell->textView() ? cell->textView()->plainText() : std::string();
    };
    EXPECT_NE(format->previewSQL(), SettingFormatQueryTableViewController::previewSampleSQL);
    // Compared without waiting: the preview has to be formatted by the time the screen is open.
    EXPECT_EQ(shownPreview(), formatted());

    choose("Keyword Style", "Lower Case");
    // Looks for a lower-case keyword directly, so this check does not depend on comparing the
    // formatter with itself.
    EXPECT_TRUE(waitFor([&] { return shownPreview().find("select") != std::string::npos; })) << shownPreview();
    choose("Comma(\u201C,\u201D) that Split Column Definition Style", "Trailing");
    EXPECT_TRUE(waitFor([&] { return shownPreview() == formatted(); }));
    auto* width = shownControl<QLineEdit>("Indent Width");
    ASSERT_NE(width, nullptr);
    pasteInto(width, "2");
    EXPECT_EQ(Preferences::formatQuery().indentWidth(), 2);
    EXPECT_TRUE(waitFor([&] { return shownPreview() == formatted(); }));
    pasteInto(width, "33");
    // The refused 33 leaves the 2 pasted before it.
    EXPECT_EQ(Preferences::formatQuery().indentWidth(), 2) << "wider than the formatter allows";

    choose("Prefer Indent Using", "Tabs");
    EXPECT_TRUE(waitFor([&] { return detailOf(format, 0) == "Tabs"; }));
    EXPECT_TRUE(waitFor([&] { return shownPreview() == formatted(); }));
}

TEST(AboutContactRoute, TrackerForEveryLocaleMailOnlyInSimplifiedChinese) {
    // The three texts are the website, the issue tracker and the support mailbox. The website has
    // no part in the route: with only it and a mailbox set, other languages still get none.
    const AppAddresses all{"https://web.test/", "https://web.test/issues", "help@web.test"};
    const AppAddresses noTracker{"https://web.test/", "", "help@web.test"};
    const AppAddresses noMail{"https://web.test/", "https://web.test/issues", ""};
    struct Case {
        bool simplifiedChinese;
        AppAddresses addresses;
        ContactRoute route;
    };
    // A mailbox counts only in Simplified Chinese. With a tracker as well the user gets the choice
    // of both; with just one of the two usable there, the route goes straight to it.
    const std::vector<Case> cases = {
        {false, all, ContactRoute::issueTracker},    {true, all, ContactRoute::mailOrIssueTracker},
        {false, noTracker, ContactRoute::none},      {true, noTracker, ContactRoute::mail},
        {false, noMail, ContactRoute::issueTracker}, {true, noMail, ContactRoute::issueTracker},
        {false, AppAddresses{}, ContactRoute::none}, {true, AppAddresses{}, ContactRoute::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contactRoute(c.simplifiedChinese, c.addresses), c.route)
            << c.simplifiedChinese << " tracker '" << c.addresses.issueTracker << "' mail '"
            << c.addresses.supportMailbox << "'";
}

TEST_F(SettingsTest, AboutShowsTheVersionContactsTheMakersAndOpensTheCreditsAtTheTop) {
    std::vector<std::string> opened;
    setExternalURLOpener([&](const std::string& url) { opened.push_back(url); });
    // Copied into a string because the setenv() calls below may invalidate the pointer getenv()
    // returns. An empty text stands for a variable that was not set.
    const std::string oldLocale = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", "en_US.UTF-8", 1);
    // Set before the screen is opened, because the Website and Contact Us rows exist only when
    // there are addresses for them.
    setAppAddresses(AppAddresses{"https://web.test/", "https://web.test/issues", "help@web.test"});
    auto* about = open<AboutTableViewController>("About");
    ASSERT_NE(about, nullptr);
    ASSERT_NE(about->infoCell(), nullptr);
    EXPECT_EQ(about->infoCell()->versionLabel()->text().toStdString(), "Version " + appShortVersion());
    // There is no space between the name and "(Linux)"; the encoded mail link further down depends
    // on the same form.
    EXPECT_EQ(contactMailSubject(), appBundleName() + "(Linux) " + appShortVersion());
    EXPECT_NE(aboutFooterText().find(std::to_string(QDate::currentDate().year())), std::string::npos);

    // Any language but Simplified Chinese: Contact Us goes straight to the issue tracker.
    ASSERT_TRUE(clickRow("Website"));
    ASSERT_TRUE(clickRow("Contact Us"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://web.test/");
    EXPECT_EQ(opened[1], "https://web.test/issues");

    ASSERT_TRUE(clickRow("Acknowledgments"));
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<CreditsViewController*>(top()) != nullptr; }));
    auto* credits = dynamic_cast<CreditsViewController*>(top());
    QTextBrowser* text = credits->textView();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains("SQLite"));
    // A long text view can end up scrolled down after it is filled; 0 means that the credits start
    // at their first line.
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    // Two pops, for the credits and then About, return to the root list where open() finds the
    // "About" row again.
    navigation_->popViewController(false);
    navigation_->popViewController(false);

    // Simplified Chinese: a choice of mail and the tracker's page.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    opened.clear();
    ASSERT_NE(open<AboutTableViewController>("About"), nullptr);
    ASSERT_TRUE(clickRow("Contact Us"));
    // Waits for the choice to appear before looking for its items. Each pick closes it, so Contact
    // Us is clicked again for the next one.
    ASSERT_TRUE(waitForShown("Via") != nullptr);
    for (const char* choice : {"E-mail", "Web Page", "Cancel"}) EXPECT_NE(waitForShown(choice), nullptr) << choice;
    ASSERT_TRUE(clickShown("E-mail"));
    ASSERT_TRUE(clickRow("Contact Us"));
    ASSERT_TRUE(clickShown("Web Page"));
    ASSERT_TRUE(clickRow("Contact Us"));
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(waitFor([] { return findShown("Via") == nullptr; }));
    // Three picks but two addresses, as Cancel must open nothing.
    ASSERT_EQ(opened.size(), 2u);
    // Brackets and spaces in the subject have to be percent-encoded: "(Linux) " becomes
    // "%28Linux%29%20".
    EXPECT_EQ(opened[0], "mailto:help@web.test?subject=Cobblemere%28Linux%29%20" + appShortVersion());
    EXPECT_EQ(opened[1], "https://web.test/issues");
    navigation_->popViewController(false);

    // A build that sets no address shows no row that would lead nowhere.
    setAppAddresses(AppAddresses{});
    ASSERT_NE(open<AboutTableViewController>("About"), nullptr);
    // Acknowledgments needs no address, so once it shows the list is filled and the two missing
    // rows are really absent, not just late.
    ASSERT_TRUE(waitFor([] { return viewShowingRow("Acknowledgments") != nullptr; }));
    EXPECT_EQ(viewShowingRow("Website"), nullptr);
    EXPECT_EQ(viewShowingRow("Contact Us"), nullptr);

    // Addresses, opener and locale apply to the whole process and are put back for later tests.
    // The opener also refers to the local list of opened addresses, so it must not outlive this
    // test.
    setAppAddresses(std::nullopt);
    setExternalURLOpener({});
    if (oldLocale.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", oldLocale.c_str(), 1);
}

TEST_F(SettingsTest, ScreenshotOfTheRootFormatQueryAndAbout) {
    // Written beside the test binary, for a person to look at.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("screenshots");
    auto shot = [&](const char* name) {
        // Pending layout and paint events are handled first, so the picture shows the finished
        // screen.
        QApplication::processEvents();
        // The ".png" ending of the name selects the image format.
        shownWindows().front()->grab().save(dir.filePath(QString("screenshots/") + name));
    };
    shot("settings_root.png");
    open<SettingFormatQueryTableViewController>("Format Query");
    shot("settings_format_query.png");
    navigation_->popViewController(false);
    // The root list has to be back before the "About" row can be clicked.
    ASSERT_TRUE(waitFor([&] { return viewShowingRow("About") != nullptr; }));
    open<AboutTableViewController>("About");
    shot("settings_about.png");
}

}  // namespace
}  // namespace cobblemere
