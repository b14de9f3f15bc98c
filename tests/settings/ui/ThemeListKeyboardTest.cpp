/*
 * Walks the theme list's screen with the Tab key and records where the keyboard focus stops. One
 * round starts with focus on the tree and ends when focus is back there, so each later round can
 * be compared with the first. The test then looks at both the preference in memory and the
 * settings file on disk to see that no theme was chosen.
 */
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ShownControls.h"
#include "UiWait.h"
#include "foundation/preferences/Preferences.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "settings/ui/SettingFontAndColorTableViewController.h"

namespace cobblemere {
namespace {

using namespace testing;

// Reads the whole settings file as raw text, so a search shows whether a key was ever written, not
// just what value the preferences report.
std::string storedSettings() {
    std::ifstream in(UserDefaults::standard().path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Tab goes round the theme list's screen the same way each time, stopping at every row's Edit
// button; passing over a row does not choose its theme.
TEST(ThemeListKeyboard, TabReachesEveryRowsEditButtonEachTimeRoundAndChoosesNothing) {
    installQtMainExecutor();
    ASSERT_TRUE(UserDefaults::standard().removeAll());
    ASSERT_TRUE(UbiquitousKeyValueStore::defaultStore().removeAll());
    {
        // The inner block destroys the window before the main executor is removed below.
        auto* list = new SettingFontAndColorTableViewController;
        Window window;
        window.setRootViewController(new NavigationController(list));
        window.resize(520, 640);
        window.show();
        ASSERT_TRUE(drain());
        QTreeWidget* tree = list->tableView()->treeWidget();
        QApplication::setActiveWindow(&window);
        tree->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return tree->hasFocus(); }));

        // Each round: the stops from the list until the keyboard is back on it.
        const auto round = [&] {
            std::vector<std::string> stops;
            // Twenty presses bound the round, so a focus loop that misses the tree ends as a
            // failed comparison and not as a hang.
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_TRUE(waitUntilQuiet());
                QWidget* focused = QApplication::focusWidget();
                if (focused == tree) break;
                stops.push_back(focused ? shownName(focused).toStdString() : "(nothing)");
            }
            return stops;
        };
        const std::vector<std::string> first = round();
        for (const char* edit : {"Edit Theme \"Light\"", "Edit Theme \"Dark\""})
            EXPECT_NE(std::find(first.begin(), first.end(), edit), first.end()) << edit;
        EXPECT_EQ(round(), first);
        EXPECT_EQ(round(), first);
        EXPECT_EQ(Preferences::fontAndColor().themeName(), "Light");
        // The name \"Light\" could also be a default, so the file is searched for the key itself.
        EXPECT_EQ(storedSettings().find("ThemeName"), std::string::npos) << storedSettings();
        dismissPresented(QPointer<ViewController>(list));
    }
    removeQtMainExecutor();
}

}  // namespace
}  // namespace cobblemere
