/*
 * Presents screens over a root controller in a real window and checks what has to hold while they
 * are up and after they have gone: the order of callbacks, the links between presenter and
 * presented, the window title, keyboard focus and the accessible name. The tests close a
 * presentation in different ways, such as dismiss(), Escape, the dialog's reject() or a button,
 * and expect the root to present nothing afterwards. Many checks follow a call directly, so
 * presenting and dismissing must finish before they return, while deletion, focus and alerts asked
 * for through showAlert() are given time in the event loop.
 */
#include <QAccessible>
#include <QApplication>
#include <QVBoxLayout>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

#include "ShownControls.h"
#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewController.h"
#include <QTreeWidget>
#include <functional>
#include <QLineEdit>
#include <QThread>
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

using ::testing::ElementsAre;
using testing::LoggingViewController;

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        root = new LoggingViewController("root", &log);
        window.setWindowTitle("Cobblemere");
        window.setRootViewController(root);
        window.resize(800, 600);
        window.show();
        // Whatever the root logged while its window was set up and shown is dropped, so a test
        // sees only what it causes itself.
        log.clear();
    }
    void TearDown() override { removeQtMainExecutor(); }

    // Declared before window and so destroyed after it: the controllers hold a pointer to the log
    // and may still write to it while the window goes away.
    std::vector<std::string> log;
    Window window;
    LoggingViewController* root = nullptr;
};

struct StyleCase {
    ModalPresentationStyle style;
    // True when the presenting screen gets its own disappear and appear callbacks; of the styles
    // listed below only fullScreen does this.
    bool presenterDisappears;
};

class PresentationStyleTest : public PresentationTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(PresentationStyleTest, CallbacksRunInOrderAndCompletionComesLast) {
    QPointer<ViewController> sheet = new LoggingViewController("sheet", &log);
    sheet->setModalPresentationStyle(GetParam().style);
    // The log is compared straight after this call, so even with true passed for animation the
    // callbacks and the completion have to run before present() returns.
    root->present(sheet, true, [&] { log.push_back("presented"); });
    std::vector<std::string> expected;
    if (GetParam().presenterDisappears) expected = {"root.willDisappear", "root.didDisappear"};
    for (const char* e : {"sheet.load", "sheet.willAppear", "sheet.didAppear", "presented"}) expected.push_back(e);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), root);
    EXPECT_TRUE(sheet->view()->isVisible());

    log.clear();
    sheet->dismiss(true, [&] { log.push_back("dismissed"); });  // asked of the presented screen itself
    expected = {"sheet.willDisappear", "sheet.didDisappear"};
    if (GetParam().presenterDisappears) {
        expected.push_back("root.willAppear");
        expected.push_back("root.didAppear");
    }
    expected.push_back("dismissed");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The test never deletes the sheet itself: a dismissed controller is disposed of by the
    // dismissal. That may be deferred, so pending deletions are run before the QPointer is
    // expected to be null.
    testing::flushDeletes();
    EXPECT_TRUE(sheet.isNull());
}

INSTANTIATE_TEST_SUITE_P(Styles, PresentationStyleTest,
                         ::testing::Values(StyleCase{ModalPresentationStyle::fullScreen, true},
                                           StyleCase{ModalPresentationStyle::pageSheet, false},
                                           StyleCase{ModalPresentationStyle::popover, false}));

TEST_F(PresentationTest, DismissingWithNothingPresentedRunsNoCompletion) {
    bool ran = false;
    // A completion handed to dismiss() is dropped when there is nothing to dismiss, so code that
    // must run in either case can't be put there.
    root->dismiss(true, [&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST_F(PresentationTest, DoneCountsOneCompletedProcessOnlyAfterARealDismissal) {
    int completed = 0;
    // The hook is static, shared by the controllers, and this one captures a local by reference.
    // It is cleared at the end of the test so that no later dismissal calls into a dead variable.
    ViewController::setDoneDismissHook([&] { ++completed; });
    auto* content = new LoggingViewController("content", &log);
    auto* navigation = new NavigationController(content);
    root->present(navigation);
    content->addDoneToDismissButton();
    ASSERT_NE(content->navigationItem().leftBarButtonItem(), nullptr);
    // Done on the content screen closes the whole presented stack.
    content->navigationItem().leftBarButtonItem()->trigger();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completed, 1);
    root->doneToDismissButtonPressed();  // nothing presented: nothing counted
    EXPECT_EQ(completed, 1);
    ViewController::setDoneDismissHook({});
}

TEST_F(PresentationTest, EscapeClosesAFullScreenPresentationThroughItsDoneButton) {
    int done = 0;
    auto* content = new LoggingViewController("content", &log);
    content->navigationItem().setLeftBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::done,
        [&done, content] {
            ++done;
            content->dismiss(false);
        },
        content));
    auto* navigation = new NavigationController(content);
    navigation->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    root->present(navigation);
    ASSERT_EQ(window.topViewController(), navigation);
    content->setTitle("shop");
    EXPECT_EQ(window.windowTitle(), "shop — Cobblemere") << "the title names what covers the window";
    window.activateWindow();
    content->view()->setFocus();
    // The key goes to the window itself, which has to find the Done item of the screen that covers
    // it.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(done, 1) << "Escape goes through the Done button's own handler";
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(window.topViewController(), root);
    EXPECT_EQ(window.windowTitle(), "Cobblemere");
    QTest::keyClick(&window, Qt::Key_Escape);  // nothing covers the window now: nothing happens
    EXPECT_EQ(done, 1);
}

TEST_F(PresentationTest, ClosingTheSheetWindowDismissesTheScreen) {
    auto* sheet = new LoggingViewController("sheet", &log);
    root->present(sheet);
    ASSERT_NE(sheet->presentationContainer(), nullptr);
    sheet->presentationContainer()->reject();  // Escape or the close button
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log.back(), "sheet.didDisappear");
}

TEST_F(PresentationTest, AlertButtonDismissesBeforeItsHandlerRuns) {
    auto* alert = new AlertController("Delete?", "It cannot be undone.", AlertController::Style::alert);
    QLineEdit* field = alert->addTextField([](QLineEdit* f) { f->setText("typed"); });
    std::string seen;
    // Starts as true so that the test also fails if the handler never runs.
    bool presentedDuringHandler = true;
    alert->addAction({"Cancel", AlertAction::Style::cancel, [&] { seen = "cancel"; }});
    alert->addAction({"Delete", AlertAction::Style::destructive, [&] {
                          presentedDuringHandler = root->presentedViewController() != nullptr;
                          // The alert is already dismissed here, yet its text field must still be
                          // readable, so the alert's widgets have to outlive the handler.
                          seen = field->text().toStdString();
                      }});
    root->present(alert);
    ASSERT_NE(alert->button(1), nullptr);
    QTest::mouseClick(alert->button(1), Qt::LeftButton);
    EXPECT_EQ(seen, "typed");
    EXPECT_FALSE(presentedDuringHandler);
}

// A list screen, as the Add sheet and the pickers are.
class ListSheet : public TableViewController {
public:
    int numberOfRows(TableView&, int) override { return 2; }
    TableViewCell cellForRow(TableView&, IndexPath p) override { return {p.row == 0 ? "one" : "two", "", {}}; }
};

TEST_F(PresentationTest, APresentedScreenTakesTheKeyboardAndGivesItBackWhenDismissed) {
    // The presenting screen: an editor with a sidebar after it in tab order.
    auto* editor = new QLineEdit(root->view());
    // Qt can pass focus on to the next widget in tab order when the focused one goes away, which
    // makes the sidebar the likely wrong receiver; the failure message below names it.
    auto* sidebar = new QLineEdit(root->view());
    editor->setGeometry(10, 10, 200, 30);
    sidebar->setGeometry(10, 50, 200, 30);
    editor->show();
    sidebar->show();
    // Without an active window QApplication::focusWidget() stays null, and the waits below would
    // time out.
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    ASSERT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == editor; }));

    struct Case {
        const char* name;
        std::function<ViewController*()> make;
        // Called after the screen is presented. The casts in the cases are unchecked, so each must
        // match the type that its own make returns.
        std::function<QWidget*(ViewController*)> expectedFocus;  // inside the presented screen
        std::function<void(ViewController*)> close;
    };
    const std::vector<Case> cases{
        {"sheet with a list",
         [] {
             auto* sheet = new ListSheet;
             sheet->setModalPresentationStyle(ModalPresentationStyle::formSheet);
             return sheet;
         },
         [](ViewController* c) -> QWidget* { return static_cast<ListSheet*>(c)->tableView()->treeWidget(); },
         [](ViewController* c) { c->presentationContainer()->reject(); }},
        {"popover with a list",
         [this] {
             auto* sheet = new ListSheet;
             sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
             sheet->popoverPresentation().sourceView = root->view();
             return sheet;
         },
         [](ViewController* c) -> QWidget* { return static_cast<ListSheet*>(c)->tableView()->treeWidget(); },
         [](ViewController* c) { c->dismiss(false); }},
        {"alert",
         [] {
             auto* alert = new AlertController("Error", "no such table: x", AlertController::Style::alert);
             alert->addAction({"OK", AlertAction::Style::defaultStyle, {}});
             return alert;
         },
         [](ViewController* c) -> QWidget* { return static_cast<AlertController*>(c)->button(0); },
         [](ViewController* c) { QTest::keyClick(static_cast<AlertController*>(c)->button(0), Qt::Key_Space); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewController* shown = c.make();
        root->present(shown, false);
        QWidget* inside = c.expectedFocus(shown);
        ASSERT_NE(inside, nullptr);
        EXPECT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == inside; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        c.close(shown);
        // Checked without waiting: the presentation is over as soon as the closing action returns.
        // The focus may come back later, and the next round relies on it being in the editor
        // again.
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == editor; }))
            << (QApplication::focusWidget() == sidebar ? "the sidebar" : "elsewhere");
    }
}

// A row of buttons rebuilt while a picker is open (as a filter row is after a choice): the
// keyboard goes back to the button that now stands where the opening one stood.
TEST_F(PresentationTest, ADismissedPickerGivesTheKeyboardToTheControlThatReplacedItsOpener) {
    auto* rows = new QWidget(root->view());
    rows->setGeometry(10, 10, 400, 200);
    rows->show();
    auto* layout = new QVBoxLayout(rows);
    std::vector<QPointer<QPushButton>> shown;
    auto build = [&] {
        // As an item view lets go of a row's widgets: hidden at once, deleted later.
        for (QPushButton* old : shown) {
            // Until its deletion the old button is still a child of rows. Being hidden is what
            // sets it apart from the live button that replaces it.
            old->hide();
            old->deleteLater();
        }
        shown.clear();
        for (const char* text : {"city", "qty"}) {
            auto* field = new QPushButton(text, rows);
            // Both buttons carry the same accessible name, before and after a rebuild, so the name
            // alone can't tell which one replaced the opener: taking the first match would land on
            // "city" where "qty" is expected.
            field->setAccessibleName("Field");
            layout->addWidget(field);
            field->show();
            shown.emplace_back(field);
        }
    };
    build();
    QApplication::setActiveWindow(&window);
    struct Case {
        const char* name;
        bool rebuilt;     // the rows are made anew while the picker is open
        bool byKeyboard;  // the picker is closed by Escape rather than by a choice
    };
    for (const Case& c :
         {Case{"choice rebuilds", true, false}, Case{"choice keeps", false, false}, Case{"escape", false, true}}) {
        SCOPED_TRACE(c.name);
        // shown[1] is looked up afresh each round, since a rebuild in an earlier round replaced
        // the button.
        shown[1]->setFocus();
        ASSERT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == shown[1]; }));
        auto* picker = new ListSheet;
        picker->setModalPresentationStyle(ModalPresentationStyle::popover);
        picker->popoverPresentation().sourceView = shown[1];
        root->present(picker, false);
        ASSERT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == picker->tableView()->treeWidget(); }));
        // Keeps hold of the button that opened the picker, because build() puts another one into
        // shown[1]. The QPointer turns null if the old one is deleted.
        QPointer<QPushButton> opener = shown[1];
        if (c.rebuilt) build();
        if (c.byKeyboard) {
            QTest::keyClick(picker->tableView()->treeWidget(), Qt::Key_Escape);
        } else {
            picker->dismiss(false);
        }
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // After a rebuild the old opener is hidden or already deleted, and either way the left
        // side is false. Without a rebuild it must still be visible.
        EXPECT_EQ(opener && opener->isVisible(), !c.rebuilt);
        EXPECT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == shown[1]; }))
            << "the keyboard is on "
            << (QApplication::focusWidget() ? testing::describeWidget(QApplication::focusWidget()) : "nothing");
    }
}

// A sheet or popover is named after the screen it shows, also when that screen sits in a
// navigation stack, and follows the stack's top screen.
TEST_F(PresentationTest, APresentedSheetIsNamedAfterItsScreen) {
    for (ModalPresentationStyle style : {ModalPresentationStyle::formSheet, ModalPresentationStyle::popover}) {
        auto* first = new ListSheet;
        first->setTitle("Settings");
        auto* stack = new NavigationController(first);
        stack->setModalPresentationStyle(style);
        stack->popoverPresentation().sourceView = root->view();
        root->present(stack, false);
        QDialog* dialog = stack->presentationContainer();
        ASSERT_NE(dialog, nullptr);
        // The interface is fetched once and kept, so the checks below ask the same object for its
        // current name after a push, a new title and a pop.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(dialog);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name), "Settings");
        EXPECT_EQ(reader->role(), QAccessible::Dialog);
        auto* second = new ListSheet;
        second->setTitle("General");
        stack->pushViewController(second, false);
        EXPECT_EQ(reader->text(QAccessible::Name), "General");
        // Renaming the screen on top has to reach the dialog too, not only a push or a pop.
        second->setTitle("Data Editor");
        EXPECT_EQ(reader->text(QAccessible::Name), "Data Editor");
        stack->popViewController(false);
        EXPECT_EQ(reader->text(QAccessible::Name), "Settings");
        stack->dismiss(false);
        testing::flushDeletes();
    }
}

TEST_F(PresentationTest, AlertAskedFromAWorkerThreadIsShownOnTheUiThread) {
    std::thread worker([&] { root->showAlert("Error", std::nullopt); });
    // The worker has finished by the time of the next check, but this thread has run no events
    // since, so the request is still queued.
    worker.join();
    // Never shown at once, even from the UI thread: it arrives through the main queue.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_TRUE(testing::waitFor([&] { return root->presentedViewController() != nullptr; }));
    auto* alert = qobject_cast<AlertController*>(root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_FALSE(alert->message().has_value());
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, "OK");
    // The alert must belong to the UI thread, as Qt allows widgets only there.
    EXPECT_EQ(alert->thread(), QThread::currentThread());
    alert->choose(0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace cobblemere

namespace cobblemere {
namespace {

// A screen that adds one shortcut before its view exists and one while loading it.
class ShortcutScreen : public ViewController {
public:
    // Counters rather than flags, so a shortcut that fires twice shows up as well as one that
    // doesn't fire.
    int early = 0;
    int late = 0;
    ShortcutScreen() {
        // There is no view yet to attach the shortcut to, so the command has to be kept until one
        // is loaded, and then be installed once.
        addKeyCommand({"Early", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ++early; }});
    }

protected:
    void viewDidLoad() override {
        // Added while the view is being loaded, when both the adding and the loading could install
        // the same command.
        addKeyCommand({"Late", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { ++late; }});
    }
};

TEST_F(PresentationTest, KeyCommandsAddedBeforeOrWhileLoadingFireOnce) {
    auto* screen = new ShortcutScreen;
    Window own;
    own.setRootViewController(screen);
    own.resize(400, 300);
    own.show();
    // Qt shortcuts of a window act only while it is active, so the new window has to take over
    // from the fixture's.
    QApplication::setActiveWindow(&own);
    screen->view()->setFocus();
    QTest::keyClick(screen->view(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(screen->view(), Qt::Key_L, Qt::ControlModifier);
    // An ambiguous (twice installed) shortcut fires neither copy.
    EXPECT_EQ(screen->early, 1);
    EXPECT_EQ(screen->late, 1);
}

}  // namespace
}  // namespace cobblemere
