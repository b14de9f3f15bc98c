/*
 * Checks the root file list screen through its public buttons and navigation state: its default
 * types, its right-hand bar buttons, what a subfolder opened from it carries, and the sheet behind
 * its More button. Tests that need a live screen start with showRoot(), which places the list
 * inside a navigation controller, then call the controller directly and read back what it shows,
 * pushes or presents. The type list test is static and shows no screen.
 */
#include <gtest/gtest.h>

#include "BrowseShellTestSupport.h"
#include "ScopedRoutes.h"
#include "browser/CMFileItem.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {
namespace {

using testing::ScopedRoutes;

namespace fs = std::filesystem;

class RootListTest : public testing::BrowseShellTest {
protected:
    RootFileListTableViewController* showRoot() {
        // The types and directory are set before show(), so the list is already configured when it
        // first appears.
        auto* root = new RootFileListTableViewController();
        root->fileListCommon().setAllowedUTIs(RootFileListTableViewController::defaultAllowedUTIs());
        root->setDirectory(docs);
        show(new NavigationController(root));
        return root;
    }
    // Titles keep bar order, so comparing two screens' results checks count and order together,
    // though each screen has its own button objects.
    static std::vector<std::string> rightTitles(ViewController* screen) {
        std::vector<std::string> out;
        for (BarButtonItem* item : screen->navigationItem().rightBarButtonItems()) out.push_back(item->title());
        return out;
    }
};

TEST(RootFileList, DefaultAllowedTypesInTheirOrder) {
    // Vector equality depends on order, so a type that is added, dropped or moved fails here.
    EXPECT_EQ(RootFileListTableViewController::defaultAllowedUTIs(),
              (std::vector<std::string>{"com.lumenfold.cobblemere.db", "com.lumenfold.cobblemere.db-journal",
                                        "com.lumenfold.cobblemere.db-wal", "com.lumenfold.cobblemere.db-shm",
                                        "public.folder", "com.lumenfold.cobblemere.sqlscript",
                                        "public.comma-separated-values-text", "com.lumenfold.cobblemere.filter"}));
}

TEST_F(RootListTest, ButtonsReadAddSelectMoreAndFollowEditing) {
    RootFileListTableViewController* root = showRoot();
    ASSERT_TRUE(root->moreBarButtonItem);
    QList<BarButtonItem*> right = root->navigationItem().rightBarButtonItems();
    // Fatal on a mismatch, because the lines below index up to right[2].
    ASSERT_EQ(right.size(), 3);
    EXPECT_EQ(right[0], root->addBarButtonItem.data());
    EXPECT_EQ(right[1], root->selectBarButtonItem.data());
    EXPECT_EQ(right[2], root->moreBarButtonItem.data());

    root->setEditingMode(true);
    EXPECT_FALSE(root->addBarButtonItem->isEnabled());
    EXPECT_FALSE(root->moreBarButtonItem->isEnabled());
    root->setEditingMode(false);
    EXPECT_TRUE(root->addBarButtonItem->isEnabled());
    EXPECT_TRUE(root->moreBarButtonItem->isEnabled());
}

TEST_F(RootListTest, SubfolderOpenedFromItCarriesTheMoreButtonToo) {
    fs::create_directories(docs / "sub");
    RootFileListTableViewController* root = showRoot();
    root->openFileItem(CMFileItem::make(docs / "sub"), false);
    // If nothing were pushed, the top controller would still be the root and this cast would
    // succeed; the directory check below tells the two apart.
    auto* sub = dynamic_cast<RootFileListTableViewController*>(root->navigationController()->topViewController());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->directory(), docs / "sub");
    EXPECT_TRUE(sub->moreBarButtonItem);
    EXPECT_EQ(rightTitles(sub), rightTitles(root));
}

TEST_F(RootListTest, MoreOffersConnectWhichPresentsTheInstalledScreen) {
    ScopedRoutes routes;
    RootFileListTableViewController* root = showRoot();
    AlertController* sheet = root->moreBarButtonPressed();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Additional Tool");
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0].title, "Connect");
    EXPECT_FALSE(sheet->actions()[0].enabled) << "no Connect screen installed yet";
    EXPECT_EQ(sheet->actions()[1].title, "Cancel");
    EXPECT_EQ(sheet->actions()[1].style, AlertAction::Style::cancel);
    // Index 1 is Cancel, so choosing it must leave nothing presented.
    sheet->choose(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    routes->connectScreen = [] {
        auto* screen = new ViewController();
        screen->setTitle("Connect Screen");
        return screen;
    };
    // The sheet is requested again after the route is set, so Connect's enabled state is read from
    // a fresh press: disabled without a screen factory, enabled with one.
    sheet = root->moreBarButtonPressed();
    EXPECT_TRUE(sheet->actions()[0].enabled);
    sheet->choose(0);
    ASSERT_NE(root->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController()->title(), "Connect Screen");
    root->dismiss(false);
}

}  // namespace
}  // namespace cobblemere
