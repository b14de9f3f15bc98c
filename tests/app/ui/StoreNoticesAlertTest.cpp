#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShownControls.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "platform/StoreNotices.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {
namespace {

const QString title = "Not Everything Stored Could Be Used";

// The shown alerts with that title (each a window of its own), each by the text of its labels.
std::vector<QString> shownNoticeAlerts() {
    std::vector<QString> alerts;
    for (QWidget* window : testing::shownWindows()) {
        const auto controls = testing::shownControls(window);
        bool titled = false;
        QString text;
        for (QWidget* control : controls) {
            if (control->window() != window) continue;  // in a dialog of this window
            titled = titled || testing::shownName(control) == title;
            if (auto* label = qobject_cast<QLabel*>(control)) text += label->text() + "\n";
        }
        if (titled) alerts.push_back(text);
    }
    return alerts;
}

// Files set aside at start come to light at different moments (the settings as the window
// starts, a bookmark list when the browser reads it): the window says them in one alert.
TEST(StoreNoticesAlert, NoticesOfOneStartShareOneAlert) {
    installQtMainExecutor();
    CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
    StoreNotices::takePending();
    auto* window = new MainWindow();
    {
        AppDelegate delegate;
        delegate.setWindow(window);
        StoreNotices::report("standard.json could not be read; kept as standard.json.corrupt");
        ASSERT_TRUE(delegate.didFinishLaunching());
        window->makeKeyAndVisible();
        ASSERT_TRUE(testing::waitFor([] { return shownNoticeAlerts().size() == 1; }));
        StoreNotices::report("the list \"RecentDocuments\" holds 2 entries that could not be read");
        ASSERT_TRUE(testing::waitUntilQuiet());

        const auto alerts = shownNoticeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(alerts[0].contains("standard.json.corrupt")) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains("RecentDocuments")) << alerts[0].toStdString();

        // Once it is closed, a later notice gets an alert of its own.
        ASSERT_TRUE(testing::clickShown("OK"));
        ASSERT_TRUE(testing::waitUntilQuiet());
        EXPECT_TRUE(shownNoticeAlerts().empty());
        StoreNotices::report("the cloud mirror could not be read");
        ASSERT_TRUE(testing::waitFor([] { return shownNoticeAlerts().size() == 1; }));
        EXPECT_FALSE(shownNoticeAlerts()[0].contains("RecentDocuments"));
        testing::dismissPresented(QPointer<BrowseFileListTabBarController>(delegate.rootBrowser()));
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    removeQtMainExecutor();
}

}  // namespace
}  // namespace cobblemere
