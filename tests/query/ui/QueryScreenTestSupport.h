#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "../../data/ui/CellEditorRecording.h"
#include "database/CMLocalDatabase.h"
#include "database/CMMemoryDatabase.h"
#include "editor/ui/CMQueryTextView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/ResultsViewController.h"

namespace cobblemere::testing {

// A database file made with the given script.
inline std::shared_ptr<CMLocalDatabase> makeDatabaseFile(const std::filesystem::path& path, const std::string& script) {
    runScript(path, script);
    return std::make_shared<CMLocalDatabase>(path);
}

// One query screen in a shown window, with the cell viewers recorded.
class QueryScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        dir = makeTempDir("query");
        recordCellEditorRequests(routes, textRequests, hexRequests);
    }
    void TearDown() override {
        dismissPresented(screen);
        window.reset();
        drain();
        removeQtMainExecutor();
    }

    // Builds the screen on the database with a preset text or a document, shows it and waits
    // until the editor has loaded.
    QueryResultViewController* show(std::shared_ptr<CMDatabaseProtocol> database, const std::string& text,
                                    std::shared_ptr<CMTextDocument> document = nullptr) {
        screen = new QueryResultViewController();
        editor()->setDatabase(std::move(database));
        if (document)
            editor()->setTextDocument(std::move(document));
        else
            editor()->setPresetText(text);
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(900, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
        screen->loadQueryEditor();
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
        return screen;
    }

    CMQueryEditorViewController* editor() const { return screen->queryEditor(); }
    CMQueryTextView* textView() const { return editor()->queryTextView(); }
    ResultsViewController* pane() const { return screen->resultsViewController(); }

    // Runs and waits for the overlay to go.
    void runAndWait(const std::function<void()>& start) {
        start();
        ASSERT_TRUE(waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
        ASSERT_TRUE(drain());  // what the run's end queued (an alert among it)
    }

    std::vector<std::string> segmentTitles() const {
        std::vector<std::string> titles;
        auto* strip = pane()->segmentedView();
        for (std::int64_t i = 0; i < strip->numberOfItems(); ++i) titles.push_back(pane()->titleForItem(*strip, i));
        return titles;
    }

    // The alert presented over the screen (or its navigation controller), once it is up.
    AlertController* alert(int milliseconds = int(testing::personWaitBound.count())) const {
        waitUntil([&] { return screen->presentedViewController() != nullptr; }, milliseconds);
        return dynamic_cast<AlertController*>(screen->presentedViewController());
    }

    std::filesystem::path dir;
    std::unique_ptr<Window> window;
    QPointer<QueryResultViewController> screen;
    ScopedRoutes routes;
    std::vector<CellTextEditorRequest> textRequests;
    std::vector<CellHexEditorRequest> hexRequests;
};

}  // namespace cobblemere::testing
