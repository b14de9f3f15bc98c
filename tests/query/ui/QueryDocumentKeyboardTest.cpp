// A new, empty script opens ready for typing, wherever its screen shows (the workspace's detail
// column, a navigation stack, full screen from the browser): what is typed next goes into the
// script, not into the list it was chosen from. A script with text opens without the keyboard.
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include "QueryScreenTestSupport.h"
#include "ShownControls.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/SplitViewController.h"
#include "query/ui/QueryDocumentOpener.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

enum class Place { detailColumn, navigationStack, fullScreenFromBrowser };

const char* placeName(Place place) {
    switch (place) {
    case Place::detailColumn:
        return "the detail column";
    case Place::navigationStack:
        return "a navigation stack";
    case Place::fullScreenFromBrowser:
        return "full screen from the browser";
    }
    return "";
}

// A screen holding one list with the keyboard, as the sidebar or the browser's file list is
// when a script is chosen in it.
class ListScreen : public ViewController {
public:
    QListWidget* list = nullptr;

protected:
    QWidget* loadView() override {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        list = new QListWidget(view);
        list->addItems({QStringLiteral("Queries"), QStringLiteral("Dump")});
        layout->addWidget(list);
        return view;
    }
};

class QueryDocumentKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        registerQueryDocumentOpener();
        docs = CobblemereConstants::documentsDirectoryURL();
        fs::create_directories(docs);
        database =
            testing::makeDatabaseFile(testing::makeTempDir("querykeys") / "shop.db", "CREATE TABLE items(name);");
    }
    void TearDown() override {
        if (window) testing::dismissPresented(QPointer<ViewController>(window->topViewController()));
        window.reset();
        testing::drain();
        CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), {});
        removeQtMainExecutor();
    }

    // Shows the list screen where the place needs it, with the keyboard in its list, and opens
    // the script from it as that place does.
    void openFrom(Place place, const fs::path& script) {
        lister = new ListScreen;
        window = std::make_unique<Window>();
        window->resize(1000, 700);
        if (place == Place::detailColumn) {
            auto* split = new SplitViewController();
            split->setViewController(new NavigationController(lister), SplitViewController::Column::primary);
            window->setRootViewController(split);
        } else {
            window->setRootViewController(new NavigationController(lister));
        }
        window->show();
        QApplication::setActiveWindow(window.get());
        lister->list->setCurrentRow(0);
        lister->list->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), lister->list);
        if (place == Place::fullScreenFromBrowser) {
            ASSERT_TRUE(CMFileOpener::open(CobblemereConstants::sqlScriptTypeIdentifier(), *lister, script));
        } else {
            openQueryDocument(*lister, script, database, false);
        }
    }

    static std::string focusDescription() {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return "nothing";
        return std::string(focused->metaObject()->className()) + " '" + testing::shownName(focused).toStdString() + "'";
    }

    fs::path docs;
    std::shared_ptr<CMLocalDatabase> database;
    std::unique_ptr<Window> window;
    ListScreen* lister = nullptr;
};

TEST_F(QueryDocumentKeyboard, ANewEmptyScriptHasTheKeyboardInItsEditorWhereverItShows) {
    struct Case {
        Place place;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Place::detailColumn, ""},          {Place::detailColumn, "SELECT name FROM items;"},
        {Place::navigationStack, ""},       {Place::navigationStack, "SELECT name FROM items;"},
        {Place::fullScreenFromBrowser, ""}, {Place::fullScreenFromBrowser, "SELECT name FROM items;"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(placeName(c.place)) + (c.text.empty() ? ", an empty script" : ", a script with text"));
        const fs::path script = docs / ("script" + std::to_string(++n) + ".sql");
        testing::writeFile(script, c.text);
        openFrom(c.place, script);
        QueryResultViewController* screen = nullptr;
        ASSERT_TRUE(testing::waitFor([&] {
            screen = window->findChild<QueryResultViewController*>();
            return screen && screen->queryEditor()->isDataLoaded() && !ProgressHUD::of(screen->progressHUDHost());
        }));
        ASSERT_TRUE(testing::waitUntilQuiet());
        CMQueryTextView* editor = screen->queryEditor()->queryTextView();
        if (c.text.empty()) {
            EXPECT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == editor; }))
                << "the keyboard is on " << focusDescription();
            // The keys go where the keyboard is, as a person's do.
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClicks(target, "-- typed");
            EXPECT_EQ(editor->plainText(), "-- typed");
            EXPECT_EQ(lister->list->currentRow(), 0) << "the keys moved the list";
        } else {
            // Not given the keyboard (where the list it was chosen from hides, the keyboard
            // moves on as it does for any hidden control).
            EXPECT_FALSE(screen->queryEditor()->hasBeenAutoFocused()) << "a script with text took the keyboard";
        }
        testing::dismissPresented(QPointer<ViewController>(window->topViewController()));
        window.reset();
        ASSERT_TRUE(testing::drain());
        testing::deliverPosted();
    }
}

}  // namespace
}  // namespace cobblemere
