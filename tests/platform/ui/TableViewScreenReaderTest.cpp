/*
 * Compares the rows an outside reader finds in a running program with ReaderTestList::expected.
 * One test plays both parts: with the environment variable set it runs runApplication(); otherwise
 * it starts the reader's session, launches itself with a filter naming this same test, waits for
 * "ready", reads the tree and closes the other process's input to end it. EventRecorder is used in
 * the launched process, to check the events of one key press before "ready" is said. The reader
 * answers in JSON lines, which parseTree() turns into a flat list whose depths give the tree back.
 */
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "ReaderTestList.h"
#include "ScreenReaderSession.h"
#include "UiTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

// A list read as a screen reader reads it: over AT-SPI on a private D-Bus session, from this
// same program run a second time as the application, in a real X window (Xvfb), the list made
// only once the accessibility bridge is listening.

namespace cobblemere {
namespace {

// Its presence, not its value, selects the application's part.
constexpr const char* applicationRole = "CM_SCREEN_READER_APPLICATION";
constexpr const char* applicationName = "ScreenReaderListApp";

// The focus and selection events the bridge is given, by the name of the item each points at;
// the bridge is not told of them meanwhile.
class EventRecorder {
public:
    // The list is static and outlives the recorder, so it is emptied here of what an earlier one
    // left.
    EventRecorder() : previous_(QAccessible::installUpdateHandler(&record)) { events().clear(); }
    ~EventRecorder() { QAccessible::installUpdateHandler(previous_); }
    static QStringList& events() {
        static QStringList recorded;
        return recorded;
    }

private:
    // Static because an update handler is a plain function pointer with no room for an object,
    // which is why the events are kept in a static list too.
    static void record(QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        if ((type != QAccessible::Focus && type != QAccessible::SelectionAdd) || event->child() < 0) return;
        QAccessibleInterface* item = event->accessibleInterface();
        // An item in a view has no QObject of its own. An interface that has one, such as the
        // tree's, is written as "(no item)" and so fails the comparison.
        const QString name = item && !item->object() ? item->text(QAccessible::Name) : "(no item)";
        events().append((type == QAccessible::Focus ? "focus " : "selected ") + name);
        // Sorted so that the order in which the two events arrive makes no difference.
        events().sort();
    }
    QAccessible::UpdateHandler previous_;
};

// The application's side: once the bridge is active, shows the list, says "ready", and stays
// until its standard input closes.
void runApplication() {
    QCoreApplication::setApplicationName(applicationName);
    // A failed assertion only leaves this function, but it does so before "ready" is said, so the
    // waiting process notices.
    ASSERT_TRUE(testing::waitFor([] { return QAccessible::isActive(); }, testing::slowMachineBound))
        << "the bridge never became active";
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
        // Made after the first row is selected and the focus has arrived, so only the key's own
        // events are recorded. It is gone at the end of the block, which gives the bridge its
        // handler back before the reader starts.
        EventRecorder recorder;
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(EventRecorder::events().join(", ").toStdString(), "focus Ticked, selected Ticked");
    }
    EXPECT_TRUE(testing::sayReadyAndServeUntilInputCloses());
}

// What the reader read of one accessible object.
struct ReadNode {
    int depth = 0, index = -1, childCount = 0;
    QString role, name;
    QStringList states;
    QList<int> nullChildren;
};

// Expects one JSON object on each line. A key that is missing reads as 0 or as an empty string or
// list, not as an error.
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
    testing::ReaderSession session;
    QString error;
    ASSERT_TRUE(session.start(error)) << error.toStdString();

    testing::Started app;
    QProcessEnvironment environment = session.environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(applicationRole, "1");
    app.process.setProcessEnvironment(environment);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=TableViewScreenReader.AListMadeAfterTheReaderListensReadsItsOwnRows"});
    const QString started = app.waitForLine("ready");
    ASSERT_TRUE(started.contains("ready\n")) << started.toStdString();

    QString read;
    ASSERT_TRUE(session.read({"tree", applicationName}, read, error)) << error.toStdString();
    // Closing the input tells the application to finish. Its exit code then carries the result of
    // its own checks.
    app.process.closeWriteChannel();
    EXPECT_TRUE(
        testing::waitFor([&] { return app.process.state() == QProcess::NotRunning; }, testing::slowMachineBound));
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
    // Descendants follow the list until the depth falls back to its own. With the list at depth 4,
    // nodes at 5 are its children, those at 6 are passed over and the next one at 4 ends the walk.
    for (qsizetype i = at + 1; i < nodes.size() && nodes[i].depth > list.depth; ++i) {
        if (nodes[i].depth == list.depth + 1) children.append(nodes[i]);
    }
    EXPECT_EQ(children.size(), list.childCount);
    const auto& expected = testing::ReaderTestList::expected;
    ASSERT_EQ(list.childCount % static_cast<int>(expected.size()), 0) << list.childCount;
    // Six children for three rows would mean two columns, so children 0, 2 and 4 would be the
    // first column, the one compared below.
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
