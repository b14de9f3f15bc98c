/*
 * Checks that a window's frame outlives a restart by way of a settings file, and that a frame
 * which does not suit the present screen is corrected. Each restart is one call of run() with a
 * new store and a new window, so only the file at the given path carries anything from one call to
 * the next. The last test uses no store and looks at the default placement alone.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "UiWait.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// One run of the application's window over the settings file: takes back the stored frame,
// shows, lets `use` move it about, then ends as `end` says. Returns the frame it ended with.
QRect run(const fs::path& settings, const std::function<void(Window&)>& use, bool closeAtEnd,
          bool* restored = nullptr) {
    UserDefaults store(settings);  // a new process reads the file afresh
    Window window;
    // Differs from the sizes the tests expect back, such as 520x340 or 500x300, so a frame that
    // was not restored cannot pass for one that was.
    window.resize(400, 300);
    // Comes before show(), so that the window is exposed with the stored frame already in place.
    const bool took = window.setFrameAutosaveName("MainWindowFrame", store);
    if (restored) *restored = took;
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    testing::deliverPosted();
    if (use) use(window);
    const QRect frame = window.geometry();
    if (closeAtEnd) {
        window.close();
    } else {
        // Killed once the frame is stored: a while after the last move, as the window saves it.
        const QByteArray shown = window.saveGeometry();
        // Compares the bytes instead of asking whether a value exists: an earlier run on the same
        // file has already stored a frame, which would end the wait too soon.
        EXPECT_TRUE(testing::waitFor([&] {
            const std::optional<PropertyValue::Bytes> stored = store.bytesValue("MainWindowFrame");
            return stored && QByteArray(reinterpret_cast<const char*>(stored->data()),
                                        static_cast<qsizetype>(stored->size())) == shown;
        }));
    }
    return frame;
}

TEST(WindowFrame, SizeAndPositionSurviveARestartWhetherTheWindowClosedOrNot) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (bool closeAtEnd : {true, false}) {
        const fs::path settings = testing::makeTempDir("frame") / "standard.json";
        // Starts as the opposite of what is expected, so the check also proves that run() wrote
        // the flag.
        bool restored = true;
        run(settings, {}, true, &restored);
        EXPECT_FALSE(restored) << "nothing was stored before the first start";

        const QRect moved(screen.x() + 37, screen.y() + 23, 520, 340);
        const QRect left = run(
            settings, [&](Window& w) { w.setGeometry(moved); }, closeAtEnd);
        EXPECT_EQ(left, moved);
        const QRect next = run(settings, {}, true, &restored);
        EXPECT_TRUE(restored) << "closed: " << closeAtEnd;
        EXPECT_EQ(next, moved) << "closed: " << closeAtEnd;
    }
}

TEST(WindowFrame, AFrameLeftOnAScreenThatIsGoneComesBackOntoTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const fs::path settings = testing::makeTempDir("frame") / "standard.json";
    // QRect::right() is x + width - 1: on a screen 1024 wide starting at 0, the window goes to x =
    // 3023, wholly out of sight.
    run(
        settings, [&](Window& w) { w.setGeometry(screen.right() + 2000, screen.bottom() + 1500, 500, 300); }, true);
    const QRect next = run(settings, {}, true);
    EXPECT_TRUE(screen.intersects(next)) << next.x() << "," << next.y();
    EXPECT_EQ(next.size(), QSize(500, 300));
}

TEST(WindowFrame, AFrameLargerThanTheScreenIsMadeToFitAt1024x600) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1024, 600)) << "the test runs on a 1024x600 screen";
    // Left on a larger screen than today's: wider and taller than this one, reaching past it.
    const fs::path settings = testing::makeTempDir("frame") / "standard.json";
    // With the screen at 0,0 this reaches x = 1900 and y = 1200, past both edges.
    run(
        settings, [&](Window& w) { w.setGeometry(screen.x() + 300, screen.y() + 200, 1600, 1000); }, true);
    bool restored = false;
    // The size of 400x300 set in run() would fit this screen as well, so containment alone proves
    // little; `restored` shows that the stored frame was used. Inside the run the frame with its
    // decorations is checked, afterwards the bare geometry.
    const QRect next = run(
        settings, [&](Window& w) { EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().x(); }, true,
        &restored);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(screen.contains(next)) << next.x() << "," << next.y() << " " << next.width() << "x" << next.height();

    // A frame that fits is taken back as it was.
    const QRect fits(screen.x() + 30, screen.y() + 40, 700, 400);
    run(
        settings, [&](Window& w) { w.setGeometry(fits); }, true);
    EXPECT_EQ(run(settings, {}, true), fits);
}

TEST(WindowFrame, AWindowWithNothingStoredOpensCentredAndNoLargerThanTheScreenAt1024x600) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1024, 600));
    struct Case {
        QSize wanted;
        bool fits;
    };
    // The first size exceeds 1024x600 in both directions and has to shrink; the second must be
    // kept exactly.
    for (const Case& c : {Case{QSize(1100, 720), false}, Case{QSize(600, 400), true}}) {
        Window window;
        window.setDefaultFrameSize(c.wanted);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(screen.contains(window.frameGeometry())) << c.wanted.width();
        if (c.fits) {
            EXPECT_EQ(window.size(), c.wanted);
        }
        EXPECT_LE(window.width(), c.wanted.width());
        EXPECT_LE(window.height(), c.wanted.height());
        // Halving whole pixels can shift a centre slightly, hence the tolerance of 2.
        EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 2) << c.wanted.width();
    }
}

}  // namespace
}  // namespace cobblemere
