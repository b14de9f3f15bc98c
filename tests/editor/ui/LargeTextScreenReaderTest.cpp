// A file too large to edit read as a screen reader reads it: over AT-SPI's Text interface on a
// private D-Bus session, from this same program run a second time as the application, in a
// real X window (Xvfb).
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include "ScreenReaderSession.h"
#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "editor/LargeTextFile.h"
#include "editor/ui/LargeTextView.h"
#include "editor/ui/LargeTextViewController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// Its presence alone makes this program act as the application; the value is not looked at.
constexpr const char* applicationRole = "CM_LARGE_TEXT_READER_APPLICATION";
constexpr const char* fileVariable = "CM_LARGE_TEXT_READER_FILE";
// The application gives itself this name and the reader is told to look for it, so both sides have
// to use this constant.
constexpr const char* applicationName = "LargeTextReaderApp";
// Has to match the suite and name of the TEST below. With another name the second run would select
// no test, and "ready" would never arrive.
constexpr const char* testName = "LargeTextScreenReader.TheTextIsReadOverAtSpiAndTheCaretFollowsTheKeys";

// The caret moves the bridge is told of, by their offset.
class CaretRecorder {
public:
    // Installing a handler returns the one it replaces, which the destructor puts back. The list
    // is static, so it is emptied here to drop what an earlier recorder left.
    CaretRecorder() : previous_(QAccessible::installUpdateHandler(&record)) { offsets().clear(); }
    ~CaretRecorder() { QAccessible::installUpdateHandler(previous_); }
    // An update handler is a plain function pointer without a context argument, so record() cannot
    // reach an object and the offsets live in a static list. Two recorders at once would share it.
    static QList<int>& offsets() {
        static QList<int> recorded;
        return recorded;
    }

private:
    static void record(QAccessibleEvent* event) {
        // The event type decides the class of the event, so the cast is valid only after this
        // check.
        if (event->type() == QAccessible::TextCaretMoved)
            offsets().append(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
    }
    QAccessible::UpdateHandler previous_;
};

// The application's side: once the bridge is active, shows the file read-only with the keyboard
// in it, checks that Down tells the bridge where the caret went, says "ready", and stays until
// its standard input closes.
void runApplication() {
    QCoreApplication::setApplicationName(applicationName);
    installQtMainExecutor();
    CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
    // A failed ASSERT merely returns from this function. "ready" is then never said, and the
    // parent test fails with this process's output as its message.
    ASSERT_TRUE(testing::waitFor([] { return QAccessible::isActive(); }, testing::slowMachineBound))
        << "the bridge never became active";
    Window window;
    auto* presenter = new ViewController();
    window.setRootViewController(new NavigationController(presenter));
    window.resize(900, 700);
    window.show();
    const fs::path file = qEnvironmentVariable(fileVariable).toStdString();
    LargeTextViewController::present(*presenter, file);
    LargeTextViewController* screen = nullptr;
    // Each poll looks the screen up again, since it is presented some time after the call. Waiting
    // for isIndexed() matters because the text has its full length only once every line is found.
    ASSERT_TRUE(testing::waitFor([&] {
        auto* navigation = dynamic_cast<NavigationController*>(presenter->presentedViewController());
        screen =
            navigation ? dynamic_cast<LargeTextViewController*>(navigation->firstContentViewController()) : nullptr;
        return screen && screen->isViewLoaded() && screen->showsFile() && screen->file()->isIndexed();
    }));
    LargeTextView* view = screen->textView();
    ASSERT_TRUE(testing::waitFor([&] { return view->isVisible(); }));
    // A widget has the keyboard focus only in the active window, so without this the wait for
    // hasFocus() might not end.
    QApplication::setActiveWindow(view->window());
    view->setFocus();
    ASSERT_TRUE(testing::waitFor([&] { return view->hasFocus(); }));
    {
        // The block limits the recorder to the two key presses, so the previous handler is back
        // before the reader connects.
        CaretRecorder recorder;
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        // The second line starts after the first; the third after both ("line 0\n", "line 1\n").
        const std::size_t second = qEnvironmentVariable("CM_LARGE_TEXT_READER_SECOND").toULongLong();
        const std::size_t third = qEnvironmentVariable("CM_LARGE_TEXT_READER_THIRD").toULongLong();
        EXPECT_EQ(CaretRecorder::offsets(), (QList<int>{static_cast<int>(second), static_cast<int>(third)}));
    }
    // Blocks here while the reader asks its questions, with the caret left on the third line. The
    // clean-up below runs once the parent closes the input.
    EXPECT_TRUE(testing::sayReadyAndServeUntilInputCloses());
    testing::dismissPresented(QPointer<ViewController>(presenter));
    window.setRootViewController(nullptr);
    testing::drain();
    removeQtMainExecutor();
}

TEST(LargeTextScreenReader, TheTextIsReadOverAtSpiAndTheCaretFollowsTheKeys) {
    // The test plays both sides. Without this branch the second run would start a third, and so
    // on.
    if (qEnvironmentVariableIsSet(applicationRole)) {
        runApplication();
        return;
    }
    testing::ReaderSession session;
    QString read, error;
    ASSERT_TRUE(session.start(error)) << error.toStdString();

    // A script of a few megabytes, with characters of one to four bytes.
    const fs::path dir = testing::makeTempDir("largeatspi");
    const fs::path file = dir / "big.sql";
    std::string content;
    std::vector<std::size_t> starts{0};  // of each line, in UTF-16 units
    // The size limit counts UTF-8 bytes, while the offsets count UTF-16 units, the way Qt does.
    for (int i = 0; content.size() < (3u << 20); ++i) {
        const std::string line = "SELECT " + std::to_string(i) + ", 'Zürich 😀';";
        content += line + "\n";
        // The line for 0 has 22 units, the emoji counting as two, plus one for the line break, so
        // the second line starts at 23 and the third at 46. In UTF-8 the same line with its break
        // takes 26 bytes.
        starts.push_back(starts.back() + static_cast<std::size_t>(QString::fromStdString(line).size()) + 1);
    }
    testing::writeFile(file, content);
    const QString whole = QString::fromStdString(content);
    content.clear();

    testing::Started app;
    // Starting from the session's environment puts the application on the same private bus as the
    // reader.
    QProcessEnvironment appEnvironment = session.environment();
    appEnvironment.insert("QT_QPA_PLATFORM", "xcb");
    appEnvironment.insert(applicationRole, "1");
    appEnvironment.insert(fileVariable, QString::fromStdString(file.string()));
    appEnvironment.insert("CM_LARGE_TEXT_READER_SECOND", QString::number(starts[1]));
    appEnvironment.insert("CM_LARGE_TEXT_READER_THIRD", QString::number(starts[2]));
    app.process.setProcessEnvironment(appEnvironment);
    // With both channels merged, the application's error output appears in the failure messages
    // beside its test results.
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    // The reader must not start earlier: by the time of "ready" the file is indexed and both Down
    // keys have been handled.
    const QString started = app.waitForLine("ready");
    ASSERT_TRUE(started.contains("ready\n")) << started.toStdString();

    const int middle = static_cast<int>(whole.size() / 2);
    // Asks for the 300 units from the middle on, and for the line holding the middle offset.
    ASSERT_TRUE(session.read({applicationName, "text", "big.sql", QString::number(middle),
                              QString::number(middle + 300), QString::number(middle)},
                             read, error, "/tests/editor/ui/atspi_text_reader.py"))
        << error.toStdString();
    app.process.closeWriteChannel();
    EXPECT_TRUE(
        testing::waitFor([&] { return app.process.state() == QProcess::NotRunning; }, testing::slowMachineBound));
    app.output += QString::fromUtf8(app.process.readAllStandardOutput());
    // Expectations that failed inside the application show up only here, through its exit code.
    EXPECT_EQ(app.process.exitCode(), 0) << app.output.toStdString();

    const QJsonObject got = QJsonDocument::fromJson(read.toUtf8()).object();
    // Output that is not valid JSON parses to an empty object, so this check also catches a reader
    // that printed something else.
    ASSERT_FALSE(got.isEmpty()) << read.toStdString();
    EXPECT_EQ(got["role"].toString(), QStringLiteral("text")) << read.toStdString();
    EXPECT_TRUE(got["states"].toArray().contains(QStringLiteral("focused"))) << read.toStdString();
    ASSERT_TRUE(got["interfaces"].toArray().contains(QStringLiteral("org.a11y.atspi.Text"))) << read.toStdString();
    EXPECT_EQ(got["characterCount"].toInt(), whole.size());
    EXPECT_EQ(got["text"].toString(), whole.mid(middle, 300));
    // The line at the middle, and the caret's: the third line after two Downs.
    const auto line =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), middle) - starts.begin()) - 1;
    const auto lineItem = [&](std::size_t at) {
        const auto start = static_cast<qsizetype>(starts[at]), end = static_cast<qsizetype>(starts[at + 1]);
        return QJsonArray{whole.mid(start, end - start), static_cast<int>(start), static_cast<int>(end)};
    };
    EXPECT_EQ(got["line"].toArray(), lineItem(line)) << read.toStdString();
    EXPECT_EQ(got["caretOffset"].toInt(), static_cast<int>(starts[2]));
    EXPECT_EQ(got["caretLine"].toArray(), lineItem(2)) << read.toStdString();
}

}  // namespace
}  // namespace cobblemere
