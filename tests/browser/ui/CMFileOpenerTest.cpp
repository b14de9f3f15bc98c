/*
 * Drives a file list browser in a window and checks what opening an item leads to: a registered
 * opener, a pushed folder, a picker result or nothing. Most tests show a folder, call openFileItem
 * and then look at the openers' log, the navigation stack or the picker delegate. The later tests
 * present a document over the browser and close it with its Done button. With animations on, they
 * hold the overlay's transition at a chosen moment and compare screen pictures; with a style that
 * asks for no animation, they expect no overlay at all.
 */
#include <QAbstractAnimation>
#include <QGraphicsEffect>
#include <QPointer>
#include <QProxyStyle>
#include <vector>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "browser/CMRecentsManager.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "browser/ui/DocumentTransitionOverlay.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;
using testing::waitUntil;

class OpenFileItemTest : public testing::BrowserScreenTest {
protected:
    // Shows the folder in a navigation controller and returns once the progress display is gone,
    // so tests start from a loaded list. The directory and the allowed types are set before the
    // browser is shown.
    CMFileListBrowser* showFolder(const fs::path& folder, std::vector<std::string> allowed) {
        browser = new CMFileListBrowser();
        browser->setDirectory(folder);
        browser->fileListCommon().setAllowedUTIs(std::move(allowed));
        navi = show(browser);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(browser->progressHUDHost()); }));
        return browser;
    }
    // Checks the front entry, not mere presence, so a document recorded further down does not
    // count. An empty list gives false.
    static bool recentsStartWith(const fs::path& url) {
        auto urls = CMRecentsManager::shared().recentDocumentURLs();
        return !urls.empty() && urls.front() == url;
    }
    CMFileListBrowser* browser = nullptr;
    NavigationController* navi = nullptr;
};

struct DispatchCase {
    const char* file;
    // A pointer to the getter, so the identifier is fetched when the test runs and not while the
    // parameter table is built.
    const std::string& (*type)();
};

class OpenDispatchTest : public OpenFileItemTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(OpenDispatchTest, EachTypeOpensInItsScreenAndEntersTheRecentsFirst) {
    registerStubOpeners();
    const fs::path url = docs / GetParam().file;
    testing::writeFile(url);
    bool recordedBeforeOpening = false;
    // The screen sees its document among the recents already.
    const std::string type = GetParam().type();
    // Registered after the stubs, for this case's type. The lambda refers to locals of the test,
    // and its parameter hides the fixture's log of the same name, hence this->opened.
    CMFileOpener::registerOpener(type, [&](ViewController&, const fs::path& opened) {
        // The recents entry is made from the main queue, so the opener itself waits for it.
        // Checking only after openFileItem would not show that the entry was there while the
        // screen opened.
        recordedBeforeOpening = waitUntil([&] { return recentsStartWith(opened); });
        this->opened.push_back(type + "|" + opened.string());
    });
    showFolder(docs, testing::everyType());
    browser->openFileItem(CMFileItem::make(url), true);
    // Compared without a wait, so the opener must have run inside openFileItem, and exactly once.
    EXPECT_EQ(opened, std::vector<std::string>{type + "|" + url.string()});
    EXPECT_TRUE(recordedBeforeOpening);
}

// The test name is the extension without its dot: "rows.cmfilter" gives "cmfilter". Two cases with
// the same extension would clash.
INSTANTIATE_TEST_SUITE_P(Types, OpenDispatchTest,
                         ::testing::Values(DispatchCase{"report.db", &C::databaseTypeIdentifier},
                                           DispatchCase{"query.sql", &C::sqlScriptTypeIdentifier},
                                           DispatchCase{"table.csv", &C::commaSeparatedTextTypeIdentifier},
                                           DispatchCase{"rows.cmfilter", &C::filterTypeIdentifier}),
                         [](const auto& info) { return fs::path(info.param.file).extension().string().substr(1); });

TEST_F(OpenFileItemTest, ATypeTheListDoesNotAllowOpensNothing) {
    registerStubOpeners();
    testing::writeFile(docs / "data.db");
    showFolder(docs, {C::commaSeparatedTextTypeIdentifier()});
    browser->openFileItem(CMFileItem::make(docs / "data.db"), true);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(testing::drain());  // a recent document is recorded from the main queue, saved on its own
    // Drained after the main queue, as work there may pass more to this queue. Without both, a
    // missing entry could merely be a late one.
    ASSERT_TRUE(testing::drain(CMRecentsManager::shared().execQueue()));
    auto urls = CMRecentsManager::shared().recentDocumentURLs();
    EXPECT_EQ(std::count(urls.begin(), urls.end(), docs / "data.db"), 0);
}

TEST_F(OpenFileItemTest, CompanionsAndTypesWithoutAScreenOpenNothing) {
    registerStubOpeners();
    // An empty opener leaves this type without a screen, though the list allows it. The other
    // three names are database companions.
    CMFileOpener::registerOpener(C::filterTypeIdentifier(), {});
    for (const char* name : {"a.db-wal", "a.db-journal", "a.db-shm", "f.cmfilter"}) testing::writeFile(docs / name);
    showFolder(docs, testing::everyType());
    for (const char* name : {"a.db-wal", "a.db-journal", "a.db-shm", "f.cmfilter"}) {
        browser->openFileItem(CMFileItem::make(docs / name), true);
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(OpenFileItemTest, AFolderIsPushedWithTheOpenersSettings) {
    fs::create_directories(docs / "inner");
    showFolder(docs, {C::folderTypeIdentifier(), C::databaseTypeIdentifier()});
    // These are set after the browser is shown, so the pushed screen has to take the values as
    // they stand when the folder is opened.
    browser->goal = BrowseGoal::pickDatabase;
    browser->allowCreateNewFile = false;
    browser->allowCreateFilterFile = true;
    testing::RecordingPickerDelegate delegate;
    browser->setFilePickerDelegate(&delegate);
    browser->isFilePickerMode = true;

    browser->openFileItem(CMFileItem::make(docs / "inner"), true);
    // The browser from showFolder plus the folder pushed on it.
    ASSERT_EQ(navi->viewControllers().size(), 2);
    auto* pushed = dynamic_cast<CMFileListBrowser*>(navi->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->directory(), docs / "inner");
    EXPECT_EQ(pushed->goal, BrowseGoal::pickDatabase);
    EXPECT_TRUE(pushed->isFilePickerMode);
    EXPECT_FALSE(pushed->allowCreateNewFile);
    EXPECT_TRUE(pushed->allowCreateFilterFile);
    EXPECT_EQ(pushed->filePickerDelegate(), &delegate);
    EXPECT_EQ(pushed->fileListCommon().allowedUTIs(), browser->fileListCommon().allowedUTIs());
    EXPECT_EQ(pushed->title(), "inner");
    // Entering a folder is not a choice, even in picker mode.
    EXPECT_TRUE(delegate.picks.empty());
}

TEST_F(OpenFileItemTest, PickerModeReturnsAnAllowedFileEvenACompanion) {
    registerStubOpeners();
    testing::writeFile(docs / "a.db-wal");
    // Built without showFolder: the picker is presented over a host, so that the test can see it
    // being dismissed.
    auto* host = new ViewController();
    window->setRootViewController(host);
    window->show();
    browser = new CMFileListBrowser();
    browser->setDirectory(docs);
    // Only the -wal type is allowed. The same kind of file opens nothing in the normal mode, but
    // here it is a valid pick.
    browser->fileListCommon().setAllowedUTIs({C::walTypeIdentifier()});
    browser->isFilePickerMode = true;
    testing::RecordingPickerDelegate delegate;
    browser->setFilePickerDelegate(&delegate);
    host->present(new NavigationController(browser), false);

    browser->openFileItem(CMFileItem::make(docs / "a.db-wal"), true);
    ASSERT_EQ(delegate.picks.size(), 1u);
    EXPECT_EQ(delegate.picks[0], std::vector<fs::path>{docs / "a.db-wal"});
    EXPECT_TRUE(opened.empty());
    // One pick both reports the file and closes the picker, with no opener called.
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(OpenFileItemTest, APresentedDocumentCoversTheBrowserAndDoneClosesIt) {
    showFolder(docs, testing::everyType());
    auto* root = new ViewController();
    root->setTitle("document");
    auto* document = new NavigationController(root);
    CMFileOpener::presentFullScreen(document, *browser, true);
    EXPECT_EQ(window->topViewController(), document);
    // The test gave root no button, so the Done item found here was added by presentFullScreen.
    BarButtonItem* done = root->navigationItem().leftBarButtonItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->systemItem(), BarButtonItem::SystemItem::done);
    EXPECT_EQ(document->view()->graphicsEffect(), nullptr);  // animations are off in this fixture

    done->trigger();
    // Closing must bring back the same browser, not a new one, on top of the same navigation
    // controller.
    EXPECT_EQ(window->topViewController(), navi);
    EXPECT_EQ(navi->topViewController(), browser);
}

// Where the window shows the browser as it was: of the points outside `frame` (in the screen
// stack's coordinates) at which the browser drew something other than the plain background, the
// share that are the same in `shot`.
double browserKeptOutside(const QImage& browser, const QImage& shot, QWidget* stack, const QRect& frame) {
    const QColor plain = stack->palette().color(QPalette::Window);
    // The pictures cover the whole window, while x, y and the frame are relative to the stack;
    // this offset converts between them.
    const QPoint origin = stack->mapTo(stack->window(), QPoint(0, 0));
    int drawn = 0, kept = 0;
    // Every third pixel in each direction is enough for a share and examines about a ninth of
    // them.
    for (int y = 0; y < stack->height(); y += 3)
        for (int x = 0; x < stack->width(); x += 3) {
            // A margin of 2 pixels leaves out the picture's blurred edge. A frame covering x from
            // 100 to 199 excludes 98 to 201.
            if (frame.adjusted(-2, -2, 2, 2).contains(x, y)) continue;
            const QPoint at = origin + QPoint(x, y);
            // Plain background would match almost anywhere and raise the share without proving
            // that the browser is visible.
            if (!browser.rect().contains(at) || browser.pixelColor(at) == plain) continue;
            ++drawn;
            if (shot.pixelColor(at) == browser.pixelColor(at)) ++kept;
        }
    // Fewer than 20 drawn points count as 0, so a nearly blank browser cannot pass. With 200 drawn
    // points, 191 kept give 0.955 and pass a limit of 0.95, while 190 do not.
    return drawn < 20 ? 0.0 : double(kept) / drawn;
}

// Holds the overlay's running transition at the given moment, as a person sees it on the way,
// whatever the machine's pace (a starved machine may draw no frame within the whole transition).
// The event loop turns once first, the transition held, so that what the opening or closing
// posted has run. False when the overlay runs no transition, or is gone after that turn.
bool holdAt(const QPointer<DocumentTransitionOverlay>& overlay, int milliseconds) {
    // Guarded pointers, because the event loop turn below may delete the animations or the
    // overlay.
    std::vector<QPointer<QAbstractAnimation>> held;
    // Animations inside a group are skipped, since their group drives them; pausing the group
    // holds them too.
    for (QAbstractAnimation* animation : overlay->findChildren<QAbstractAnimation*>())
        if (!animation->group() && animation->state() == QAbstractAnimation::Running) {
            animation->pause();
            held.emplace_back(animation);
        }
    if (held.empty()) return false;
    QCoreApplication::processEvents();
    testing::deliverPosted();
    if (!overlay) return false;
    for (const auto& animation : held) {
        // An animation that was deleted or restarted during that turn is no longer held, so the
        // moment asked for could not be relied on.
        if (!animation || animation->state() != QAbstractAnimation::Paused) return false;
        // Setting the time of a paused animation updates its values and leaves it paused, so the
        // caller can take its picture at leisure.
        animation->setCurrentTime(milliseconds);
    }
    return true;
}

// Lets a held transition run on to its end.
void letRun(DocumentTransitionOverlay* overlay) {
    // Picks the same animations as holdAt, those outside a group, and resumes them from the time
    // that was set.
    for (QAbstractAnimation* animation : overlay->findChildren<QAbstractAnimation*>())
        if (!animation->group()) animation->resume();
}

TEST_F(OpenFileItemTest, WithAnimationsTheDocumentGrowsAndShrinksAsAPictureOverTheBrowser) {
    // The fixture has animations off, so this must come before the document is presented.
    CMOpenFileTransitioningDelegate::setAnimationsEnabled(true);
    testing::writeFile(docs / "a.sql");
    testing::writeFile(docs / "b.csv");
    showFolder(docs, testing::everyType());
    // The list must have settled before the reference picture is taken, or later changes in it
    // would count as the browser not being kept.
    ASSERT_TRUE(testing::waitUntilQuiet());
    const QImage browserShot = window->grab().toImage();
    auto* root = new ViewController();
    // Guarded, since Done may delete the document.
    QPointer<NavigationController> document = new NavigationController(root);
    CMFileOpener::presentFullScreen(document, *browser, true);
    QWidget* view = document->view();
    QWidget* stack = view->parentWidget();
    const QRect full = stack->contentsRect();
    ASSERT_GT(full.width(), 100);
    // The document is laid out once, at its full size; a picture of it grows from the square.
    EXPECT_EQ(view->geometry(), full);
    // Looked up straight after presenting, before any event runs, so the frame and opacity checked
    // next are those of the start.
    QPointer<DocumentTransitionOverlay> overlay = stack->findChild<DocumentTransitionOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->pictureFrame(), CMOpenFileTransitioningDelegate::centreSquare(full));
    EXPECT_EQ(overlay->pictureOpacity(), 0.0);
    // Midway the browser is drawn around the growing picture.
    // The picture springs: a sixth of the way through it is about half grown.
    ASSERT_TRUE(holdAt(overlay, CMOpenFileTransitioningDelegate::durationMilliseconds / 6))
        << "the document opened without a transition, or it ended at once";
    // A wide range rather than an exact size: at a full width of 900 the picture must be wider
    // than 300 and narrower than 900.
    EXPECT_GT(overlay->pictureFrame().width(), full.width() / 3);
    EXPECT_LT(overlay->pictureFrame().width(), full.width());
    EXPECT_GT(browserKeptOutside(browserShot, window->grab().toImage(), stack, overlay->pictureFrame()), 0.95);
    // It runs on by itself, and leaves no trace.
    letRun(overlay);
    // The guarded pointer turns null when the overlay is deleted, which is how the end of the
    // transition is seen.
    EXPECT_TRUE(waitUntil([&] { return !overlay; }));
    EXPECT_EQ(window->findChild<DocumentTransitionOverlay*>(), nullptr);
    EXPECT_EQ(view->geometry(), full);

    // Done closes the document at once; its picture shrinks away over the browser.
    root->navigationItem().leftBarButtonItem()->trigger();
    // Checked before the closing transition has run: the controllers change at once and only the
    // picture lingers.
    EXPECT_EQ(window->topViewController(), navi);
    EXPECT_EQ(navi->topViewController(), browser);
    // The opening overlay is gone, so this finds a new one made for closing.
    overlay = stack->findChild<DocumentTransitionOverlay*>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(holdAt(overlay, CMOpenFileTransitioningDelegate::durationMilliseconds / 2))
        << "the document closed without a transition, or it ended at once";
    // At a full width of 900 the picture must be below 600 halfway, yet still have some width, so
    // it is caught while shrinking.
    EXPECT_LT(overlay->pictureFrame().width(), full.width() * 2 / 3);
    EXPECT_GT(overlay->pictureFrame().width(), 0);
    EXPECT_GT(browserKeptOutside(browserShot, window->grab().toImage(), stack, overlay->pictureFrame()), 0.95);
    letRun(overlay);
    EXPECT_TRUE(waitUntil([&] { return !overlay; }));
    EXPECT_EQ(window->findChild<DocumentTransitionOverlay*>(), nullptr);
}

// A style whose animations are switched off, as a desktop sets it for reduced motion.
class StillStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // A duration of 0 is the style's way to ask for no animation; all other hints pass through
        // unchanged.
        if (hint == SH_Widget_Animation_Duration) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TEST_F(OpenFileItemTest, WhenTheStyleAsksForNoAnimationTheDocumentOpensAndClosesAtOnce) {
    CMOpenFileTransitioningDelegate::setAnimationsEnabled(true);
    showFolder(docs, testing::everyType());
    auto* root = new ViewController();
    QPointer<NavigationController> document = new NavigationController(root);
    static StillStyle* still = new StillStyle;  // outlives every widget that uses it
    // The style is set on the document's view alone while the global switch is on, so it is this
    // view's hint that has to stop the transition.
    document->view()->setStyle(still);
    CMFileOpener::presentFullScreen(document, *browser, true);
    EXPECT_EQ(document->view()->graphicsEffect(), nullptr);
    // No wait comes before these checks: the document must have its full size as soon as
    // presentFullScreen returns.
    EXPECT_EQ(document->view()->geometry(), document->view()->parentWidget()->contentsRect());
    EXPECT_EQ(window->findChild<DocumentTransitionOverlay*>(), nullptr);
    root->navigationItem().leftBarButtonItem()->trigger();
    EXPECT_EQ(window->topViewController(), navi);
}

}  // namespace
}  // namespace cobblemere
