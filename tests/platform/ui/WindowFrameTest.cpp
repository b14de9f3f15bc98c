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
    window.resize(400, 300);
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
    run(
        settings, [&](Window& w) { w.setGeometry(screen.right() + 2000, screen.bottom() + 1500, 500, 300); }, true);
    const QRect next = run(settings, {}, true);
    EXPECT_TRUE(screen.intersects(next)) << next.x() << "," << next.y();
    EXPECT_EQ(next.size(), QSize(500, 300));
}

}  // namespace
}  // namespace cobblemere
