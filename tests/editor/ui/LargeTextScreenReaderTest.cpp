// A file too large to edit read as a screen reader reads it: over AT-SPI's Text interface on a
// private D-Bus session, from this same program run a second time as the application, in a
// real X window (Xvfb). The harness is the one of the list read over AT-SPI
// (tests/platform/ui/TableViewScreenReaderTest.cpp).
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>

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

constexpr const char* applicationRole = "CM_LARGE_TEXT_READER_APPLICATION";
constexpr const char* fileVariable = "CM_LARGE_TEXT_READER_FILE";
constexpr const char* applicationName = "LargeTextReaderApp";
constexpr const char* python = "/usr/bin/python3";  // Debian's, which has the D-Bus module
constexpr const char* testName = "LargeTextScreenReader.TheTextIsReadOverAtSpiAndTheCaretFollowsTheKeys";

// The caret moves the bridge is told of, by their offset.
class CaretRecorder {
public:
    CaretRecorder() : previous_(QAccessible::installUpdateHandler(&record)) { offsets().clear(); }
    ~CaretRecorder() { QAccessible::installUpdateHandler(previous_); }
    static QList<int>& offsets() {
        static QList<int> recorded;
        return recorded;
    }

private:
    static void record(QAccessibleEvent* event) {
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
    ASSERT_TRUE(testing::waitFor([] { return QAccessible::isActive(); }, 30000)) << "the bridge never became active";
    Window window;
    auto* presenter = new ViewController();
    window.setRootViewController(new NavigationController(presenter));
    window.resize(900, 700);
    window.show();
    const fs::path file = qEnvironmentVariable(fileVariable).toStdString();
    LargeTextViewController::present(*presenter, file);
    LargeTextViewController* screen = nullptr;
    ASSERT_TRUE(testing::waitFor([&] {
        auto* navigation = dynamic_cast<NavigationController*>(presenter->presentedViewController());
        screen =
            navigation ? dynamic_cast<LargeTextViewController*>(navigation->firstContentViewController()) : nullptr;
        return screen && screen->isViewLoaded() && screen->showsFile() && screen->file()->isIndexed();
    }));
    LargeTextView* view = screen->textView();
    ASSERT_TRUE(testing::waitFor([&] { return view->isVisible(); }));
    QApplication::setActiveWindow(view->window());
    view->setFocus();
    ASSERT_TRUE(testing::waitFor([&] { return view->hasFocus(); }));
    {
        CaretRecorder recorder;
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        // The second line starts after the first; the third after both ("line 0\n", "line 1\n").
        const std::size_t second = qEnvironmentVariable("CM_LARGE_TEXT_READER_SECOND").toULongLong();
        const std::size_t third = qEnvironmentVariable("CM_LARGE_TEXT_READER_THIRD").toULongLong();
        EXPECT_EQ(CaretRecorder::offsets(), (QList<int>{static_cast<int>(second), static_cast<int>(third)}));
    }
    bool done = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) done = true;
    });
    std::cout << "ready" << std::endl;
    EXPECT_TRUE(testing::waitFor([&] { return done; }, 120000));
    testing::dismissPresented(QPointer<ViewController>(presenter));
    window.setRootViewController(nullptr);
    testing::drain();
    removeQtMainExecutor();
}

// A process the test started, ended when the test ends.
struct Started {
    QProcess process;
    ~Started() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }
    // Waits for a whole line of output holding `text`; all output so far.
    QString waitForLine(const QString& text, int milliseconds = 30000) {
        testing::waitFor(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                return output.contains(text + "\n") || process.state() == QProcess::NotRunning;
            },
            milliseconds);
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output;
    }
    QString output;
};

// Runs a reader script with `arguments` in `environment`; its output, or false and why.
bool runReader(const QProcessEnvironment& environment, const QString& script, const QStringList& arguments,
               QString& output, QString& error) {
    Started reader;
    reader.process.setProcessEnvironment(environment);
    reader.process.start(python, QStringList{qEnvironmentVariable("CM_SOURCE_DIR") + script} + arguments);
    testing::waitFor([&] { return reader.process.state() == QProcess::NotRunning; }, 60000);
    output = QString::fromUtf8(reader.process.readAllStandardOutput());
    if (reader.process.exitStatus() == QProcess::NormalExit && reader.process.exitCode() == 0) return true;
    error = "the reader failed: " + QString::fromUtf8(reader.process.readAllStandardError());
    return false;
}

TEST(LargeTextScreenReader, TheTextIsReadOverAtSpiAndTheCaretFollowsTheKeys) {
    if (qEnvironmentVariableIsSet(applicationRole)) {
        runApplication();
        return;
    }
    for (const QString tool : {"Xvfb", "dbus-daemon", python}) {
        ASSERT_TRUE(!QStandardPaths::findExecutable(tool).isEmpty() || QFileInfo(tool).isExecutable())
            << tool.toStdString() << " is missing (scripts/install-deps installs it)";
    }
    // An X server and a D-Bus session of the test's own, the accessibility bus started on it by
    // a reader saying it listens (its socket in a runtime folder of the test's own).
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    Started x, bus;
    x.process.setProcessEnvironment(environment);
    x.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const QString display = x.waitForLine("").trimmed();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start: " << x.process.readAllStandardError().toStdString();
    environment.insert("DISPLAY", ":" + display);
    bus.process.setProcessEnvironment(environment);
    bus.process.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    const QString address = bus.waitForLine("").trimmed();
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start: "
                                    << bus.process.readAllStandardError().toStdString();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    QString read, error;
    ASSERT_TRUE(runReader(environment, "/tests/platform/ui/atspi_reader.py", {"listen"}, read, error))
        << error.toStdString();

    // A script of a few megabytes, with characters of one to four bytes.
    const fs::path dir = testing::makeTempDir("largeatspi");
    const fs::path file = dir / "big.sql";
    std::string content;
    std::vector<std::size_t> starts{0};  // of each line, in UTF-16 units
    for (int i = 0; content.size() < (3u << 20); ++i) {
        const std::string line = "SELECT " + std::to_string(i) + ", 'Zürich 😀';";
        content += line + "\n";
        starts.push_back(starts.back() + static_cast<std::size_t>(QString::fromStdString(line).size()) + 1);
    }
    testing::writeFile(file, content);
    const QString whole = QString::fromStdString(content);
    content.clear();

    Started app;
    QProcessEnvironment appEnvironment = environment;
    appEnvironment.insert("QT_QPA_PLATFORM", "xcb");
    appEnvironment.insert(applicationRole, "1");
    appEnvironment.insert(fileVariable, QString::fromStdString(file.string()));
    appEnvironment.insert("CM_LARGE_TEXT_READER_SECOND", QString::number(starts[1]));
    appEnvironment.insert("CM_LARGE_TEXT_READER_THIRD", QString::number(starts[2]));
    app.process.setProcessEnvironment(appEnvironment);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    const QString started = app.waitForLine("ready", 60000);
    ASSERT_TRUE(started.contains("ready\n")) << started.toStdString();

    const int middle = static_cast<int>(whole.size() / 2);
    ASSERT_TRUE(runReader(environment, "/tests/editor/ui/atspi_text_reader.py",
                          {applicationName, "text", "big.sql", QString::number(middle), QString::number(middle + 300),
                           QString::number(middle)},
                          read, error))
        << error.toStdString();
    app.process.closeWriteChannel();
    EXPECT_TRUE(testing::waitFor([&] { return app.process.state() == QProcess::NotRunning; }, 30000));
    app.output += QString::fromUtf8(app.process.readAllStandardOutput());
    EXPECT_EQ(app.process.exitCode(), 0) << app.output.toStdString();

    const QJsonObject got = QJsonDocument::fromJson(read.toUtf8()).object();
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
