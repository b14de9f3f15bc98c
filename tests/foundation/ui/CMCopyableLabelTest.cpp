/*
 * Checks a label that copies its text, a navigation view whose background follows its palette, and
 * openExternalURL, which hands on only web and mail links. The widget tests use the application's
 * own clipboard, palette and focus, so they need a running QApplication.
 */
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/ui/CMCopyableLabel.h"
#include "foundation/ui/CMNavigationController.h"
#include "foundation/ui/OpenExternalURL.h"
#include "platform/ui/Appearance.h"

namespace cobblemere {
namespace {

TEST(CMCopyableLabel, CopyPutsExactlyTheTextOnTheClipboardAndEmptyClears) {
    CMCopyableLabel label("3 rows changed");
    QMenu* menu = label.makeContextMenu(&label);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Copy");
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "3 rows changed");

    label.setText("");
    // The clipboard still holds "3 rows changed", so this passes only if copying an empty text
    // clears it; a copy that did nothing would leave the old text.
    label.copy();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST(CMCopyableLabel, ContextMenuMakesTheLabelTheFocusedOne) {
    QWidget window;
    CMCopyableLabel label("x", &window);
    window.show();
    QApplication::setActiveWindow(&window);
    label.showContextMenu({1, 1});
    // Window activation and focus can arrive through the event loop, so the test waits for them
    // instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.hasFocus(); }));
    // The menu is still open when showContextMenu returns; left alone, the popup could take input
    // meant for later tests.
    for (QMenu* m : label.findChildren<QMenu*>()) m->close();
}

TEST(CMNavigationController, BackgroundFollowsThePalette) {
    CMNavigationController navigation;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    // Each palette is set on a view that already exists, and the expected colour is computed from
    // that same palette, so a background fixed at construction would fail.
    for (const QPalette& palette : {QApplication::palette(), dark}) {
        navigation.view()->setPalette(palette);
        EXPECT_TRUE(navigation.view()->autoFillBackground());
        EXPECT_EQ(navigation.view()->palette().color(navigation.view()->backgroundRole()),
                  Appearance::systemBackgroundColor(palette));
    }
    EXPECT_EQ(Appearance::styleOf(dark), InterfaceStyle::dark);
}

struct UrlCase {
    const char* url;
    bool opened;
};

class OpenExternalURLTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenExternalURLTest, OnlyWebAndMailLinksLeaveTheApplication) {
    std::vector<std::string> opened;
    setExternalURLOpener([&](const std::string& url) { opened.push_back(url); });
    openExternalURL(GetParam().url);
    // The opener refers to a vector local to this test, so it must be taken away before the test
    // returns.
    setExternalURLOpener({});
    EXPECT_EQ(opened.size(), GetParam().opened ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenExternalURLTest,
                         ::testing::Values(UrlCase{"https://sqlite.org/gencol.html", true},
                                           UrlCase{"http://example.com", true},
                                           UrlCase{"mailto:someone@example.com", true},
                                           UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"shortcuts://", false}, UrlCase{"https://", false},
                                           UrlCase{"not a url", false}));

}  // namespace
}  // namespace cobblemere
