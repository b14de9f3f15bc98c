#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <atomic>
#include <functional>

#include "../DataTestSupport.h"
#include "data/ui/CellEditorSeams.h"
#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere::testing {

inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A database file with a script run, shown in a data screen inside a window; records what the
// screen asks of the editors.
class DataScreenTest : public ::testing::Test {
protected:
    void setUpDatabase(const std::string& script) {
        installQtMainExecutor();
        fixture = std::make_unique<EditFixture>(script);
        document = std::make_shared<CMLocalDatabase>(fixture->db.url());
        setCellTextEditorPresenter([this](ViewController&, CellTextEditorRequest request) {
            textRequests.push_back(std::move(request));
        });
        setCellHexEditorPresenter([this](ViewController&, CellHexEditorRequest request) {
            hexRequests.push_back(std::move(request));
        });
    }
    void TearDown() override {
        setCellTextEditorPresenter({});
        setCellHexEditorPresenter({});
        // Close what the screen still presents before the window goes (tearing down a screen
        // with a presented alert is not supported by the window).
        if (shown_) {
            while (shown_ && shown_->presentedViewController()) {
                shown_->presentedViewController()->dismiss(false);
                QCoreApplication::processEvents();
            }
        }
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
        waitFor([&] { return screen->presentedViewController() != nullptr; }, 2000);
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
    std::vector<CellTextEditorRequest> textRequests;
    std::vector<CellHexEditorRequest> hexRequests;
    QPointer<ViewController> shown_;
};

}  // namespace cobblemere::testing
