/*
 * Gives a test an emptied documents folder, no stored last location and a sized window that stays
 * hidden until show() puts a controller in it. SetUp installs the main executor before anything
 * else, and TearDown removes it last, after the window and its posted deletions are gone. Clearing
 * and saving locations both pass through the queue of BrowseLastLocation, so their effect is
 * settled when the helper returns.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "browser/BrowseLastLocation.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/Window.h"

namespace cobblemere::testing {

// An empty documents folder, no saved locations, a window to show screens in.
class BrowseShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        docs = CobblemereConstants::documentsDirectoryURL();
        testing::emptyFolder(docs);
        forgetLocations();
        window = new Window();
        window->resize(1000, 640);
    }
    void TearDown() override {
        delete window;
        // Objects released with deleteLater are destroyed here, while the main executor is still
        // installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        forgetLocations();
        removeQtMainExecutor();
    }
    static void forgetLocations() {
        BrowseLastLocation::queue().sync([] { UserDefaults::standard().remove(BrowseLastLocation::storageKey); });
    }
    static void saveLocation(BrowseLastLocation location) {
        BrowseLastLocation::save(std::move(location));
        // The empty block waits its turn behind work already queued.
        BrowseLastLocation::queue().sync([] {});
    }
    void show(ViewController* root) {
        window->setRootViewController(root);
        window->show();
    }

    std::filesystem::path docs;
    Window* window = nullptr;
};

}  // namespace cobblemere::testing
