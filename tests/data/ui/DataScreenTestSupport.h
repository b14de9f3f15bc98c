/*
 * Shows a data screen over a database file in a window, so that a test can work it through its
 * controls. setUpDatabase has to run before show, table or view, since all three use the document
 * it makes. show returns once the screen has a query runner and is no longer loading. The two
 * request lists are filled through the recording routes set up with the database.
 */
#pragma once

#include <QApplication>
#include <QPointer>
#include <atomic>
#include <functional>

#include "../DataTestSupport.h"
#include "UiWait.h"
#include "CellEditorRecording.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere::testing {

// A database file with a script run, shown in a data screen inside a window; records what the
// screen asks of the editors.
class DataScreenTest : public ::testing::Test {
protected:
    void setUpDatabase(const std::string& script) {
        installQtMainExecutor();
        fixture = std::make_unique<EditFixture>(script);
        document = std::make_shared<CMLocalDatabase>(fixture->db.url());
        recordCellEditorRequests(routes, textRequests, hexRequests);
    }
    void TearDown() override {
        // Presented screens are dismissed while the window still stands, and the main executor
        // goes last, after the window. shown_ is a QPointer, so it reads null if the screen was
        // deleted during the test.
        dismissPresented(shown_);
        window.reset();
        removeQtMainExecutor();
    }

    template <typename Screen, typename Table>
    Screen* show(std::shared_ptr<Table> table) {
        auto* screen = new Screen;
        shown_ = screen;
        screen->setTable(std::move(table), document);
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(900, 600);
        window->show();
        // EXPECT, since ASSERT cannot leave a function that returns a value; after a timeout the
        // test fails but the screen is still returned.
        EXPECT_TRUE(waitFor([&] { return screen->queryRunner() && !screen->isLoading(); }));
        return screen;
    }
    std::shared_ptr<CMLocalDatabaseTable> table(const std::string& name) {
        std::optional<SQLiteError> error;
        auto t = CMLocalDatabaseTable::makeForLocalDatabase(*document, name, error);
        EXPECT_FALSE(error);
        return t;
    }
    std::shared_ptr<CMDatabaseView> view(const std::string& name) {
        return std::make_shared<CMDatabaseView>(document.get(), name);
    }

    // The alert the screen presents, once it is up.
    static AlertController* alertOf(ViewController* screen) {
        // The wait's result is not needed: after a timeout the cast gets null and gives null, as
        // it does for a presented screen that is not an alert.
        waitFor([&] { return screen->presentedViewController() != nullptr; }, slowMachineBound);
        return dynamic_cast<AlertController*>(screen->presentedViewController());
    }
    template <typename Screen>
    static void reloadAndWait(Screen* screen) {
        screen->loadData();
        waitFor([&] { return !screen->isLoading(); });
    }
    template <typename Screen>
    static std::string countText(Screen* screen) {
        return screen->recordsCountLabel->text().toStdString();
    }

    std::unique_ptr<EditFixture> fixture;
    std::shared_ptr<CMLocalDatabase> document;
    std::unique_ptr<Window> window;
    ScopedRoutes routes;
    std::vector<CellTextEditorRequest> textRequests;
    std::vector<CellHexEditorRequest> hexRequests;
    QPointer<ViewController> shown_;
};

}  // namespace cobblemere::testing
