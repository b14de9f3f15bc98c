/*
 * Puts a database screen on a file in a real window and lets tests read its sidebar rows, alerts
 * and detail column. open fills window, screen and sidebar, which the other helpers use without
 * checking, so it comes first. TearDown closes the window while the main executor is still
 * installed.
 */
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../WorkspaceTestSupport.h"
#include "TestEnvironment.h"
#include "../../platform/ui/UiTestSupport.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/Window.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseSplitViewController.h"
#include "workspace/ui/DatabaseViewController.h"
#include "ScopedRoutes.h"
#include "workspace/ui/WorkspaceToolScreens.h"

namespace cobblemere::testing {

// A database window on a fixture file, shown in a window of its own.
class DatabaseWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        dir = makeTempDir("dbwindow");
    }
    void TearDown() override {
        closeWindow();
        removeQtMainExecutor();
    }

    // A failed ASSERT leaves only this method, not the test that called it. With waitForLoad false
    // it returns without waiting, so rows may not be there yet.
    void open(const std::filesystem::path& file, bool waitForLoad = true) {
        screen = new DatabaseViewController;
        screen->setUrl(file);
        window = std::make_unique<Window>();
        window->setRootViewController(screen);
        window->resize(1000, 640);
        window->show();
        sidebar = screen->primaryViewController();
        ASSERT_NE(sidebar, nullptr);
        if (waitForLoad) {
            ASSERT_TRUE(waitFor([&] { return !sidebar->isLoading(); }));
        }
    }
    void closeWindow() {
        dismissPresented(sidebar, 5);
        window.reset();
        flushDeletes();
    }
    void reload() {
        sidebar->loadData();
        // This wait relies on loadData having raised isLoading before it returns; otherwise it
        // would end at once on the old rows.
        ASSERT_TRUE(waitFor([&] { return !sidebar->isLoading(); }));
    }
    // The item titled so in a section, as shown now.
    CellItem item(CellSection section, const std::string& title) {
        for (const auto& i : sidebar->shownItems(section)) {
            if (i.title == title) return i;
        }
        // Not fatal: the test goes on with a default item. Of rows with equal titles, the first is
        // returned.
        ADD_FAILURE() << "no row " << title;
        return {};
    }
    std::vector<std::string> shownTitles(CellSection section) {
        std::vector<std::string> out;
        for (const auto& i : sidebar->shownItems(section)) out.push_back(i.title);
        return out;
    }
    static AlertController* alertOf(ViewController* presenter) {
        waitFor([&] { return dynamic_cast<AlertController*>(presenter->presentedViewController()) != nullptr; },
                slowMachineBound);
        // The wait's result is ignored and the cast made again, so a timeout or another kind of
        // presented screen gives null.
        return dynamic_cast<AlertController*>(presenter->presentedViewController());
    }
    ViewController* detail() { return screen->databaseSplitViewController()->detailViewController(); }

    ScopedRoutes routes;  // first in, last out: the window closes before the routes go back
    std::filesystem::path dir;
    std::unique_ptr<Window> window;
    DatabaseViewController* screen = nullptr;
    // Becomes null when the sidebar is destroyed, unlike the plain screen pointer.
    QPointer<DatabasePrimaryViewController> sidebar;
};

}  // namespace cobblemere::testing
