#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "FixtureDatabase.h"
#include "TestFiles.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "designer/CMAlterTable.h"
#include "designer/ui/AlterTableContentEditTableViewController.h"
#include "designer/ui/CMAlterTableViewController.h"
#include "designer/ui/DesignerSupport.h"
#include "editor/ui/CMQueryTextView.h"
#include "foundation/ui/EditMenu.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"

namespace cobblemere::testing {

// What the sqlite3 shell prints for a statement on the file (list mode, "|" between cells).
inline std::string shell(const std::filesystem::path& file, const std::string& sql) {
    std::string quoted = "'";
    for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen(("sqlite3 -batch '" + file.string() + "' " + quoted + " 2>&1").c_str(), "r");
    if (!pipe) return "<cannot run sqlite3>";
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    pclose(pipe);
    return out;
}

// The text a person reads on a control: a button's or label's text, else its accessible name.
inline QString shownText(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    return widget->accessibleName();
}

// The designer in a window, in the navigation stack of the detail column, on a fixture file.
class DesignerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        registerAppMenuItems();  // the shared edit commands, Set NULL among them, as at launch
        file = makeTempDir("designer-ui") / "shop.db";
    }
    void TearDown() override {
        if (navigation) dismissPresented(QPointer<ViewController>(navigation->topViewController()));
        dismissPresented(QPointer<CMAlterTableViewController>(designer));
        window.reset();
        drain();
        setDesignerLibraryVersionProbe({});
        removeQtMainExecutor();
    }

    void makeFile(const std::string& script) { ASSERT_TRUE(runScript(file, script)); }

    // Opens the designer on a table of the file (one that does not exist yet is a new table).
    void open(const std::string& tableName) {
        database = std::make_shared<CMLocalDatabase>(file);
        std::optional<SQLiteError> error;
        database->reloadTablesAndViews(error);
        auto table = CMLocalDatabaseTable::makeForLocalDatabase(*database, tableName, error);
        ASSERT_FALSE(error) << error->errorDescription;
        designer =
            static_cast<CMAlterTableViewController*>(makeAlterTableViewController(table, [this] { ++schemaChanges; }));
        navigation = new NavigationController(designer);
        window = std::make_unique<Window>();
        window->setRootViewController(navigation);
        window->resize(1000, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(waitFor([&] { return designer->contentViewController() != nullptr; }));
        waitForLoads();
    }
    // Until no progress overlay covers the stack (the DDL page reads in the background).
    void waitForLoads() {
        EXPECT_TRUE(waitUntilQuiet());
        EXPECT_FALSE(ProgressHUD::of(navigation->view()));
        flushPopped();
    }

    // The shown, visible widget of the type whose text or accessible name is `name`, in the
    // window or in a dialog over it.
    template <typename T = QWidget>
    T* find(const std::string& name, bool mustExist = true) {
        flushPopped();  // bar buttons replaced since are gone, as the event loop would have them
        const QString wanted = QString::fromStdString(name);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            for (T* widget : top->findChildren<T*>()) {
                if (widget->isVisible() && (shownText(widget) == wanted || widget->accessibleName() == wanted))
                    return widget;
            }
        }
        if (mustExist) ADD_FAILURE() << "no visible control \"" << name << "\"";
        return nullptr;
    }

    // A click in a window makes it the active one (the offscreen platform does not do it by
    // itself when a dialog over it closes).
    static void activate(QWidget* widget) {
        if (widget && QApplication::activeWindow() != widget->window()) QApplication::setActiveWindow(widget->window());
    }
    // A person can reach it: shown, enabled and inside its window.
    static void expectReachable(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isEnabled()) << shownText(widget).toStdString();
        QWidget* top = widget->window();
        const QRect inWindow(widget->mapTo(top, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(top->rect().contains(inWindow.center())) << shownText(widget).toStdString() << " lies outside";
    }

    void click(const std::string& name) {
        QWidget* widget = find<QAbstractButton>(name, false);
        if (!widget) widget = find<QWidget>(name);
        ASSERT_NE(widget, nullptr);
        click(widget);
    }
    void click(QWidget* widget) {
        expectReachable(widget);
        activate(widget);
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // A check box toggles on a click inside its indicator.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        } else {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
    }

    // Clicks the strip's segment titled so.
    void selectPage(const std::string& title) {
        CMSegmentedView* strip = designer->segmentedView();
        expectReachable(strip);
        for (std::int64_t i = 0; i < strip->numberOfItems(); ++i) {
            if (designer->titleForItem(*strip, i) != title) continue;
            auto frame = strip->segmentLayout().itemFrame(i);
            ASSERT_TRUE(frame);
            const QPoint at(static_cast<int>(frame->x + frame->width / 2) - strip->horizontalScrollBar()->value(),
                            static_cast<int>(frame->y + frame->height / 2));
            QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, at);
            waitForLoads();
            return;
        }
        ADD_FAILURE() << "no page " << title;
    }

    // The list of the screen on top of the designer's stack.
    QTreeWidget* list() {
        ViewController* top = navigation->topViewController();
        if (top == designer) top = designer->contentViewController();
        auto* page = dynamic_cast<TableViewController*>(top);
        return page ? page->tableView()->treeWidget() : nullptr;
    }
    QTreeWidgetItem* row(const std::string& text) {
        QTreeWidget* tree = list();
        if (!tree) return nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0).toStdString() == text) return tree->topLevelItem(i);
        }
        ADD_FAILURE() << "no row " << text;
        return nullptr;
    }
    std::vector<std::string> rowTexts(int column = 0) {
        std::vector<std::string> texts;
        if (QTreeWidget* tree = list()) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                texts.push_back(tree->topLevelItem(i)->text(column).toStdString());
        }
        return texts;
    }
    void clickRow(QTreeWidgetItem* item, bool twice = false) {
        ASSERT_NE(item, nullptr);
        QTreeWidget* tree = item->treeWidget();
        const QPoint at = tree->visualItemRect(item).center();
        if (twice) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        }
        QCoreApplication::processEvents();
    }
    // Opens a list row as a person does: a double click.
    void openRow(const std::string& text) {
        ViewController* before = navigation->topViewController();
        clickRow(row(text), true);
        waitFor([&] { return navigation->topViewController() != before; }, slowMachineBound);
    }
    // The context menu on screen, if any.
    static QMenu* shownMenu() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) return menu;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
        }
        return nullptr;
    }
    // Asks the target for its context menu at `at` (after a right press when `press`) and
    // chooses the command from the menu, whether the menu runs its own loop or pops up; a menu
    // without the command is closed. False when no menu came or it lacked the command.
    static bool chooseFromMenuAt(QWidget* target, QPoint at, const std::string& command, bool press) {
        enum class Outcome { waiting, chosen, missing } outcome = Outcome::waiting;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMenu* menu = shownMenu();
            if (!menu) return;
            poll.stop();
            outcome = Outcome::missing;
            for (QAction* action : menu->actions()) {
                if (action->text().toStdString() == command) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    outcome = Outcome::chosen;
                    return;
                }
            }
            menu->close();
        });
        poll.start();
        // A right click: the press, then the context-menu request the window system derives from it.
        if (press) QTest::mousePress(target, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &request);
        if (press) QTest::mouseRelease(target, Qt::RightButton, {}, at);
        waitFor([&] { return outcome != Outcome::waiting; }, slowMachineBound);
        poll.stop();
        drain();  // what the command queued
        return outcome == Outcome::chosen;
    }
    // Right-clicks the row and chooses the command from its context menu.
    void chooseFromContextMenu(QTreeWidgetItem* item, const std::string& command) {
        ASSERT_NE(item, nullptr);
        QTreeWidget* tree = item->treeWidget();
        EXPECT_TRUE(chooseFromMenuAt(tree->viewport(), tree->visualItemRect(item).center(), command, true))
            << "no context command " << command;
    }
    // Selects a row and presses Delete.
    void deleteRow(const std::string& text) {
        QTreeWidgetItem* item = row(text);
        ASSERT_NE(item, nullptr);
        clickRow(item);
        QTest::keyClick(item->treeWidget(), Qt::Key_Delete);
        QCoreApplication::processEvents();
    }

    // Types into a field as a person does: click, select all, type.
    void type(const std::string& fieldName, const std::string& text) {
        auto* field = find<QLineEdit>(fieldName);
        ASSERT_NE(field, nullptr);
        expectReachable(field);
        activate(field);
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.empty()) {
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            QTest::keyClicks(field, QString::fromStdString(text));
        }
    }
    void pressReturn(const std::string& fieldName) { QTest::keyClick(find<QLineEdit>(fieldName), Qt::Key_Return); }

    void goBack() {
        ASSERT_GT(navigation->viewControllers().size(), 1);
        click(navigation->backButton());
        flushPopped();
    }
    void flushPopped() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A form row of the editor on top, clicked as a person clicks it.
    void clickFormRow(const std::string& title) {
        QWidget* label = find<QLabel>(title);
        ASSERT_NE(label, nullptr);
        QTreeWidget* tree = list();
        ASSERT_NE(tree, nullptr);
        const QPoint at = label->mapTo(tree->viewport(), label->rect().center());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        drain();
        flushPopped();
    }

    // The review presented by Apply, once it loaded its text.
    QueryResultViewController* review() {
        // Apply writes its script off the main thread (reading the file), then presents the
        // review: a person waits for it however busy the machine is.
        waitFor([&] { return designer->presentedViewController() != nullptr; }, slowMachineBound);
        auto* presented = dynamic_cast<NavigationController*>(designer->presentedViewController());
        if (!presented) return nullptr;
        auto* screen = dynamic_cast<QueryResultViewController*>(presented->firstContentViewController());
        if (!screen) return nullptr;
        waitFor(
            [&] {
                return screen->queryEditor()->queryTextView() &&
                       !screen->queryEditor()->queryTextView()->plainText().empty();
            },
            slowMachineBound);
        return screen;
    }
    std::string reviewText() {
        auto* screen = review();
        return screen ? screen->queryEditor()->queryTextView()->plainText() : std::string();
    }
    // Clicks Run in the review and waits for the run to end.
    void runReview() {
        QueryResultViewController* screen = review();
        ASSERT_NE(screen, nullptr);
        QPointer<QueryResultViewController> watched(screen);
        bool finished = false;
        auto previous = screen->runQueryFinished;
        screen->runQueryFinished = [&finished, previous](QueryResultViewController& s,
                                                         const std::optional<SQLiteError>& e) {
            finished = true;
            if (previous) previous(s, e);
        };
        QWidget* run = find<QAbstractButton>("▶︎");
        ASSERT_TRUE(waitFor([&] { return run->isEnabled(); }, slowMachineBound));
        click(run);
        ASSERT_TRUE(waitFor([&] { return finished; }, slowMachineBound));
        drain();  // what the run's end queued (an alert among it)
    }
    // The alert presented by the screen (or a screen it presents), if any.
    AlertController* alertOver(ViewController* screen) {
        for (ViewController* s = screen; s; s = s->presentedViewController()) {
            if (auto* alert = dynamic_cast<AlertController*>(s)) return alert;
            if (auto* stack = dynamic_cast<NavigationController*>(s)) {
                for (ViewController* inStack : stack->viewControllers()) {
                    if (inStack->presentedViewController() && inStack != screen) {
                        if (AlertController* alert = alertOver(inStack)) return alert;
                    }
                }
            }
        }
        return nullptr;
    }

    AlterTableContentEditTableViewController* page() {
        return dynamic_cast<AlterTableContentEditTableViewController*>(navigation->topViewController() == designer
                                                                           ? designer->contentViewController()
                                                                           : navigation->topViewController());
    }

    std::filesystem::path file;
    std::shared_ptr<CMLocalDatabase> database;
    CMAlterTableViewController* designer = nullptr;
    NavigationController* navigation = nullptr;
    std::unique_ptr<Window> window;
    int schemaChanges = 0;
};

}  // namespace cobblemere::testing
