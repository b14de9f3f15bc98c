#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>

#include "ReaderTestList.h"
#include "UiTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

// A list read as a screen reader reads it: over AT-SPI on a private D-Bus session, from this
// same program run a second time as the application, in a real X window (Xvfb), the list made
// only once the accessibility bridge is listening.

namespace cobblemere {
namespace {

constexpr const char* applicationRole = "CM_SCREEN_READER_APPLICATION";
constexpr const char* applicationName = "ScreenReaderListApp";
constexpr const char* python = "/usr/bin/python3";  // Debian's, which has the D-Bus module

// The focus and selection events the bridge is given, by the name of the item each points at;
// the bridge is not told of them meanwhile.
class EventRecorder {
public:
    EventRecorder() : previous_(QAccessible::installUpdateHandler(&record)) { events().clear(); }
    ~EventRecorder() { QAccessible::installUpdateHandler(previous_); }
    static QStringList& events() {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if ((type != QAccessible::Focus && type != QAccessible::SelectionAdd) || event->child() < 0) return;
        QAccessibleInterface* item = event->accessibleInterface();
        const QString name = item && !item->object() ? item->text(QAccessible::Name) : "(no item)";
        events().append((type == QAccessible::Focus ? "focus " : "selected ") + name);
        events().sort();
    }
    QAccessible::UpdateHandler previous_;
};

// The application's side: once the bridge is active, shows the list, says "ready", and stays
// until its standard input closes.
void runApplication() {
    QCoreApplication::setApplicationName(applicationName);
    ASSERT_TRUE(testing::waitFor([] { return QAccessible::isActive(); }, 30000)) << "the bridge never became active";
    Window window;
    auto* rows = new testing::ReaderTestList;
    window.setRootViewController(new NavigationController(rows));
    window.resize(400, 400);
    window.show();
    ASSERT_TRUE(testing::waitFor([&] { return window.isVisible() && rows->tableView()->isVisible(); }));
    {
        // The focus and selection events a key sends point at the row it reaches.
        QTreeWidget* tree = rows->tableView()->treeWidget();
        rows->tableView()->selectRow({0, 0});
        QApplication::setActiveWindow(&window);
        tree->setFocus();
        ASSERT_TRUE(testing::waitFor([&] { return tree->hasFocus(); }));
        EventRecorder recorder;
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(EventRecorder::events().join(", ").toStdString(), "focus Ticked, selected Ticked");
    }
    bool done = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) done = true;
    });
    std::cout << "ready" << std::endl;
    EXPECT_TRUE(testing::waitFor([&] { return done; }, 120000));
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

// An X server and a D-Bus session of the test's own, the accessibility bus started on it by a
// reader saying it listens.
class ReaderSession {
public:
    bool start(QString& error) {
        for (const QString tool : {"Xvfb", "dbus-daemon", python}) {
            if (QStandardPaths::findExecutable(tool).isEmpty() && !QFileInfo(tool).isExecutable()) {
                error = tool + " is missing (scripts/install-deps installs it)";
                return false;
            }
        }
        environment_ = QProcessEnvironment::systemEnvironment();
        // The accessibility bus keeps its socket in the runtime folder: one of the test's own.
        environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
        x_.process.setProcessEnvironment(environment_);
        x_.process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        const QString display = x_.waitForLine("").trimmed();
        if (display.isEmpty()) {
            error = "Xvfb did not start: " + QString::fromUtf8(x_.process.readAllStandardError());
            return false;
        }
        environment_.insert("DISPLAY", ":" + display);
        bus_.process.setProcessEnvironment(environment_);
        bus_.process.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        const QString address = bus_.waitForLine("").trimmed();
        if (address.isEmpty()) {
            error = "dbus-daemon did not start: " + QString::fromUtf8(bus_.process.readAllStandardError());
            return false;
        }
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", address);
        QString listening;
        if (!read({"listen"}, listening, error)) return false;
        return true;
    }

    const QProcessEnvironment& environment() const { return environment_; }

    // Runs the reader with `arguments`; its output, or false and why.
    bool read(const QStringList& arguments, QString& output, QString& error) const {
        Started reader;
        reader.process.setProcessEnvironment(environment_);
        const QString script = qEnvironmentVariable("CM_SOURCE_DIR") + "/tests/platform/ui/atspi_reader.py";
        reader.process.start(python, QStringList{script} + arguments);
        testing::waitFor([&] { return reader.process.state() == QProcess::NotRunning; }, 60000);
        output = QString::fromUtf8(reader.process.readAllStandardOutput());
        if (reader.process.exitStatus() == QProcess::NormalExit && reader.process.exitCode() == 0) return true;
        error = "the reader failed: " + QString::fromUtf8(reader.process.readAllStandardError());
        return false;
    }

private:
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    Started x_, bus_;
};

// What the reader read of one accessible object.
struct ReadNode {
    int depth = 0, index = -1, childCount = 0;
    QString role, name;
    QStringList states;
    QList<int> nullChildren;
};

QList<ReadNode> parseTree(const QString& lines) {
    QList<ReadNode> nodes;
    for (const QString& line : lines.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        ReadNode n;
        n.depth = o["depth"].toInt();
        n.index = o["index"].toInt();
        n.childCount = o["childCount"].toInt();
        n.role = o["role"].toString();
        n.name = o["name"].toString();
        for (const auto& s : o["states"].toArray()) n.states.append(s.toString());
        for (const auto& i : o["nullChildren"].toArray()) n.nullChildren.append(i.toInt());
        nodes.append(n);
    }
    return nodes;
}

TEST(TableViewScreenReader, AListMadeAfterTheReaderListensReadsItsOwnRows) {
    if (qEnvironmentVariableIsSet(applicationRole)) {
        runApplication();
        return;
    }
    ReaderSession session;
    QString error;
    ASSERT_TRUE(session.start(error)) << error.toStdString();

    Started app;
    QProcessEnvironment environment = session.environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(applicationRole, "1");
    app.process.setProcessEnvironment(environment);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=TableViewScreenReader.AListMadeAfterTheReaderListensReadsItsOwnRows"});
    const QString started = app.waitForLine("ready", 60000);
    ASSERT_TRUE(started.contains("ready\n")) << started.toStdString();

    QString read;
    ASSERT_TRUE(session.read({"tree", applicationName}, read, error)) << error.toStdString();
    app.process.closeWriteChannel();
    EXPECT_TRUE(testing::waitFor([&] { return app.process.state() == QProcess::NotRunning; }, 30000));
    app.output += QString::fromUtf8(app.process.readAllStandardOutput());
    EXPECT_EQ(app.process.exitCode(), 0) << app.output.toStdString();

    const QList<ReadNode> nodes = parseTree(read);
    qsizetype at = -1;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].role == "tree" && nodes[i].name == "Pets") at = i;
    }
    ASSERT_GE(at, 0) << "no list named Pets in:\n" << read.toStdString();
    const ReadNode& list = nodes[at];
    EXPECT_EQ(list.nullChildren, QList<int>{});
    QList<ReadNode> children;
    for (qsizetype i = at + 1; i < nodes.size() && nodes[i].depth > list.depth; ++i) {
        if (nodes[i].depth == list.depth + 1) children.append(nodes[i]);
    }
    EXPECT_EQ(children.size(), list.childCount);
    const auto& expected = testing::ReaderTestList::expected;
    ASSERT_EQ(list.childCount % static_cast<int>(expected.size()), 0) << list.childCount;
    const int columns = list.childCount / static_cast<int>(expected.size());
    for (const ReadNode& child : children) {
        if (child.index % columns != 0) continue;
        const auto& row = expected[static_cast<std::size_t>(child.index / columns)];
        EXPECT_EQ(child.name, row.name);
        EXPECT_EQ(child.states.contains("checked"), row.checked) << row.name.toStdString();
        EXPECT_EQ(!child.states.contains("enabled"), row.disabled) << row.name.toStdString();
    }
}

}  // namespace
}  // namespace cobblemere
