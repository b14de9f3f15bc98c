/*
 * Drops files on folder screens, imports them through the file dialog, and checks where they end
 * up. The `drop` helper sends Qt's enter, move and drop events to the list, with data taken either
 * from a screen's own rows or from bare file URLs. An accepted drop is just the start: operations
 * in one shared queue then place the files, so tests wait for both the files and an empty queue.
 * Because that queue outlives a single test, TearDown waits for it before the screens go away.
 */
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "FixtureDatabase.h"
#include "ShellCommand.h"
#include "TestEnvironment.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/FileListItemOperation.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Proposal = TableViewDropProposal;
using testing::clickShown;
using testing::isTextShown;
using testing::sqlite3Output;
using testing::waitUntil;

// Drops reach a folder screen as the desktop delivers them: drag-enter, drag-move and drop events
// on its list, carrying file URLs (and, from this application's own drags, the source folder).
class FileDropTest : public testing::BrowserScreenTest {
protected:
    void TearDown() override {
        // Operations may still refer to the screens, so they are given time to finish first. The
        // result is ignored: after a timeout the teardown goes on.
        waitUntil([] { return FileListItemOperationQueue::main().operationCount() == 0; });
        for (auto& screen : screens) testing::dismissPresented(screen);
        // The second window has no parent, so the fixture deletes it. In tests that did not open
        // one this deletes null, which does nothing.
        delete second;
        testing::BrowserScreenTest::TearDown();
    }

    CMFileListBrowser* makeScreen(const fs::path& folder) {
        auto* screen = new CMFileListBrowser();
        screen->setDirectory(folder);
        screen->fileListCommon().setAllowedUTIs(testing::everyType());
        // Registering the screen here lets TearDown dismiss what it presents, whichever window it
        // ended up in.
        screens.push_back(screen);
        return screen;
    }
    CMFileListBrowser* showFolder(const fs::path& folder) {
        CMFileListBrowser* screen = makeScreen(folder);
        show(screen);
        // Rows can be aimed at once the loading overlay is gone.
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
        return screen;
    }
    // A second window, as another screen of the application showing another folder.
    CMFileListBrowser* showInSecondWindow(const fs::path& folder) {
        CMFileListBrowser* screen = makeScreen(folder);
        // `second` holds a single window, so a second call in one test would lose the first.
        second = new Window();
        second->resize(480, 640);
        second->setRootViewController(new NavigationController(screen));
        second->show();
        EXPECT_TRUE(waitUntil([&] { return !ProgressHUD::of(screen->progressHUDHost()); }));
        return screen;
    }

    // The data holds URLs alone, without the source folder that the application's own drags add.
    // That makes the screen treat the drop as a copy from outside.
    static std::unique_ptr<QMimeData> filesFromOtherProgram(const std::vector<fs::path>& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const fs::path& file : files) urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        data->setUrls(urls);
        return data;
    }
    // The data a drag of these rows of the screen carries.
    static std::unique_ptr<QMimeData> dragRows(CMFileListBrowser* screen, const std::vector<std::string>& names) {
        // Rows are collected in the order of the list, not of `names`. A name the screen does not
        // show is skipped without a failure, so the drag then carries fewer items.
        std::vector<IndexPath> rows;
        for (std::size_t i = 0; i < screen->rows().size(); ++i) {
            const std::string name = screen->rows()[i]->fileURL().filename().string();
            if (std::find(names.begin(), names.end(), name) != names.end()) rows.push_back({0, static_cast<int>(i)});
        }
        // The screen hands over a raw pointer; the unique_ptr takes it and deletes it after the
        // drop.
        return std::unique_ptr<QMimeData>(screen->mimeDataForDrag(*screen->tableView(), rows));
    }

    // How far a drop got. `entered` without `accepted` means the list took the drag but refused it
    // at the move or drop stage; the action stays IgnoreAction unless the drop event was sent.
    struct DropAnswer {
        bool entered = false;
        bool accepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    // Drags the data over the row named so (or below the rows) and drops it there.
    static DropAnswer drop(CMFileListBrowser* screen, const QMimeData& data, const std::string& row = {}) {
        QTreeWidget* list = screen->tableView()->treeWidget();
        // Five pixels above the bottom edge is below the rows as long as they do not fill the
        // list. A named row replaces this point with its centre.
        QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 5);
        if (!row.empty()) {
            testing::ShownListRow shown = testing::findListRow(QString::fromStdString(row));
            EXPECT_TRUE(shown) << row;
            if (shown) at = shown.center();
        }
        // Both actions are offered, so whether files are moved or copied is the screen's choice.
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        DropAnswer answer;
        // The event keeps just a pointer to the data, which must live through the call; a
        // temporary passed as an argument does. sendEvent delivers at once, so the answer can be
        // read on the next line.
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        answer.entered = enter.isAccepted();
        // A widget that refuses the enter gets no move or drop from Qt, and the helper stops in
        // the same way.
        if (!answer.entered) return answer;
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        if (!move.isAccepted()) return answer;
        QDropEvent dropped(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &dropped);
        answer.accepted = dropped.isAccepted();
        answer.action = dropped.dropAction();
        return answer;
    }

    static bool queueIsEmpty() { return FileListItemOperationQueue::main().operationCount() == 0; }

    // QPointer turns null when a screen is deleted, so a screen that went away during the test
    // leaves no dangling pointer here.
    std::vector<QPointer<CMFileListBrowser>> screens;
    Window* second = nullptr;
};

TEST_F(FileDropTest, ProposalTable) {
    const fs::path shown = "/d/shown";
    const fs::path other = "/d/other";
    const fs::path sub = "/d/shown/sub";
    // `destination` is the folder row under the pointer, or empty for the free part of the list. A
    // local drag is cancelled when the items would stay where they are or a folder would go into
    // itself; otherwise it moves, while an outside drag copies. No files are created for these
    // paths.
    struct Case {
        bool local;
        std::optional<fs::path> destination;
        fs::path source;
        Proposal expected;
    } cases[] = {
        {true, sub, sub, Proposal::cancelProposal()},
        {true, sub, shown, Proposal::moveIntoDestinationProposal()},
        {true, std::nullopt, shown, Proposal::cancelProposal()},
        {true, std::nullopt, other, Proposal::moveProposal()},
        {false, sub, shown, Proposal::copyIntoDestinationProposal()},
        {false, std::nullopt, shown, Proposal::copyProposal()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMFileListBrowser::dropProposal(c.local, c.destination, c.source, shown), c.expected)
            << c.local << " " << c.destination.value_or("none") << " from " << c.source;
    }
}

TEST_F(FileDropTest, RowsMoveWithinTheApplicationAndAreCancelledOntoTheirOwnFolder) {
    testing::writeFile(docs / "a.db", "a");
    testing::writeFile(docs / "b.db", "b");
    fs::create_directories(docs / "Sub");
    fs::create_directories(docs / "Other");
    CMFileListBrowser* screen = showFolder(docs);

    // Onto the empty part of its own list: nothing happens.
    DropAnswer own = drop(screen, *dragRows(screen, {"a.db"}));
    EXPECT_TRUE(own.entered);
    // The drag is let in, because a folder row of the same list could still be a valid target. The
    // refusal comes later, over the empty part.
    EXPECT_FALSE(own.accepted);
    EXPECT_TRUE(fs::exists(docs / "a.db"));

    // Onto a folder row of the same list: moved into it.
    DropAnswer into = drop(screen, *dragRows(screen, {"a.db"}), "Sub");
    EXPECT_TRUE(into.accepted);
    EXPECT_EQ(into.action, Qt::MoveAction);
    // Both conditions matter: the file can be in place before its operation has left the queue.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(docs / "Sub" / "a.db") && queueIsEmpty(); }));
    EXPECT_FALSE(fs::exists(docs / "a.db"));

    // Into another screen showing another folder; folders travel between screens too.
    CMFileListBrowser* target = showInSecondWindow(docs / "Other");
    // The first move must have reached the list before rows are picked from it: b.db, Sub and
    // Other remain.
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 3; }));
    DropAnswer across = drop(target, *dragRows(screen, {"b.db", "Sub"}));
    EXPECT_TRUE(across.accepted);
    ASSERT_TRUE(
        waitUntil([&] { return fs::exists(docs / "Other" / "Sub" / "a.db") && fs::exists(docs / "Other" / "b.db"); }));
    // Both lists have to follow the move: the target gains b.db and Sub, and the source is left
    // with Other.
    EXPECT_TRUE(waitUntil([&] { return target->rows().size() == 2 && screen->rows().size() == 1; }));
}

TEST_F(FileDropTest, FilesFromAnotherProgramAreCopiedUnderFreeNamesAndItsFoldersRefused) {
    const fs::path outside = testing::makeTempDir("outside");
    testing::writeFile(outside / "Backup.sqlite", "backup");
    fs::create_directories(outside / "Folder");
    // "Backup.sqlite" and "Backup 2.sqlite" are both taken, so the first free name is "Backup
    // 3.sqlite".
    testing::writeFile(docs / "Backup.sqlite", "existing");
    testing::writeFile(docs / "Backup 2.sqlite", "existing 2");
    fs::create_directories(docs / "Sub");
    CMFileListBrowser* screen = showFolder(docs);

    DropAnswer copied = drop(screen, *filesFromOtherProgram({outside / "Backup.sqlite"}));
    EXPECT_TRUE(copied.accepted);
    EXPECT_EQ(copied.action, Qt::CopyAction);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(docs / "Backup 3.sqlite") && queueIsEmpty(); }));
    EXPECT_EQ(testing::readFile(docs / "Backup 3.sqlite"), "backup");
    EXPECT_EQ(testing::readFile(docs / "Backup.sqlite"), "existing");
    EXPECT_TRUE(fs::exists(outside / "Backup.sqlite")) << "a copy leaves the original";

    // Sub has no file of that name, so the copy keeps its own. Free names are looked for in the
    // destination, not in the shown folder.
    ASSERT_TRUE(drop(screen, *filesFromOtherProgram({outside / "Backup.sqlite"}), "Sub").accepted);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(docs / "Sub" / "Backup.sqlite") && queueIsEmpty(); }));

    DropAnswer folder = drop(screen, *filesFromOtherProgram({outside / "Folder"}));
    // A folder from outside is turned down at the enter event already, whereas the test above
    // moves a folder between the application's own screens.
    EXPECT_FALSE(folder.entered);
    EXPECT_FALSE(fs::exists(docs / "Folder"));
}

TEST_F(FileDropTest, ATwoItemDropWhoseSecondFailsPlacesTheFirstAndShowsOneError) {
    const fs::path outside = testing::makeTempDir("outside");
    testing::writeFile(outside / "first.sql", "select 1;");
    testing::writeFile(outside / "second.sql", "select 2;");
    CMFileListBrowser* screen = showFolder(docs);
    auto data = filesFromOtherProgram({outside / "first.sql", outside / "second.sql"});
    ASSERT_TRUE(drop(screen, *data).accepted);
    // The second file is gone before its turn comes.
    fs::remove(outside / "second.sql");
    ASSERT_TRUE(waitUntil([&] { return isTextShown("Error"); }));
    EXPECT_EQ(testing::readFile(docs / "first.sql"), "select 1;");
    // The error is still on screen here, so the overlay must not go away with the file that
    // succeeded.
    EXPECT_NE(ProgressHUD::of(screen->progressHUDHost()), nullptr) << "the overlay covers the whole batch";
    ASSERT_TRUE(clickShown("OK"));
    ASSERT_TRUE(waitUntil([&] { return queueIsEmpty() && !ProgressHUD::of(screen->progressHUDHost()); }));
    // Checked after the queue has emptied, when a second error would have had its chance to
    // appear.
    EXPECT_FALSE(isTextShown("Error")) << "one error only";
    EXPECT_FALSE(fs::exists(docs / "second.sql"));
}

TEST_F(FileDropTest, AnUnexpectedExtensionIsFixedOrAskedAbout) {
    const fs::path outside = testing::makeTempDir("outside");
    testing::writeFile(outside / "report.CSV", "a,b\n");
    testing::writeFile(outside / "Backup.DB", "db");
    CMFileListBrowser* screen = showFolder(docs);

    // Its type has exactly one accepted extension: used without asking.
    ASSERT_TRUE(drop(screen, *filesFromOtherProgram({outside / "report.CSV"})).accepted);
    // The comparison minds case: "CSV" is not the accepted "csv", so the extension is corrected
    // during the copy.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(docs / "report.csv") && queueIsEmpty(); }));

    // Several: the user picks one, or cancels.
    ASSERT_TRUE(drop(screen, *filesFromOtherProgram({outside / "Backup.DB"})).accepted);
    ASSERT_TRUE(waitUntil([&] {
        return isTextShown("The receiving file name is 'Backup.DB' which has an unexpected file name extension");
    }));
    for (const char* choice : {"Backup.db", "Backup.db3", "Backup.sqlite", "Backup.sqlite3"})
        EXPECT_TRUE(testing::usable(testing::findShown(choice))) << choice;
    ASSERT_TRUE(clickShown("Cancel"));
    ASSERT_TRUE(waitUntil([&] { return queueIsEmpty(); }));
    // A default-constructed iterator marks the end, so the distance is the number of entries. The
    // cancelled drop must have added none.
    EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 1) << "only report.csv";

    // The same file is dropped again, this time to answer the question instead of cancelling it.
    ASSERT_TRUE(drop(screen, *filesFromOtherProgram({outside / "Backup.DB"})).accepted);
    ASSERT_TRUE(waitUntil([&] { return bool(testing::findShown("Backup.sqlite")); }));
    ASSERT_TRUE(clickShown("Backup.sqlite"));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(docs / "Backup.sqlite") && queueIsEmpty(); }));
    EXPECT_TRUE(fs::exists(outside / "Backup.DB"));
}

TEST_F(FileDropTest, OperationsWhoseScreenIsGoneFinishWithoutAsking) {
    const fs::path outside = testing::makeTempDir("outside");
    testing::writeFile(outside / "Backup.DB", "db");
    // "DB" is not among the four accepted extensions, so this placement would normally have to ask
    // the user which one to use.
    FileDropPlacement placement{
        outside / "Backup.DB", CobblemereConstants::databaseTypeIdentifier(), docs, {"db", "db3", "sqlite", "sqlite3"}};
    auto question = std::make_shared<FileListItemDropOperation>(placement, false);
    auto error = std::make_shared<FileListItemErrorOperation>(FileError::withMessage("Load file error.", -1));
    int finished = 0;
    // Both operations are held through their base class, so one loop can wire them up.
    for (auto op : std::vector<std::shared_ptr<FileListItemOperation>>{question, error}) {
        // A null presenter stands for a screen that has gone: there is nowhere to show the
        // question or the error.
        op->viewControllerForPresentingAlertController = [] { return static_cast<ViewController*>(nullptr); };
        // The counter is captured by reference, which holds because the test waits for the queue
        // before it returns. A count of 2 then means one call per operation.
        op->didFinished = [&finished] { ++finished; };
    }
    FileListItemOperationQueue::main().addOperations({question, error});
    ASSERT_TRUE(waitUntil([&] { return queueIsEmpty(); }));
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(question->isFinished() && error->isFinished());
    EXPECT_FALSE(question->isExecuting());
    EXPECT_TRUE(fs::is_empty(docs)) << "nothing is copied without an answer";
}

TEST_F(FileDropTest, AWalDatabaseDraggedToAnotherFolderKeepsEveryCommittedRow) {
    fs::create_directories(docs / "Archive");
    // The open reader keeps the committed rows in the -wal. Moving live.db alone would leave them
    // behind.
    testing::WalDatabaseWithReader walDatabase(docs / "live.db", 30);
    CMFileListBrowser* screen = showFolder(docs);
    ASSERT_TRUE(drop(screen, *dragRows(screen, {"live.db"}), "Archive").accepted);
    const fs::path moved = docs / "Archive" / "live.db";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(moved) && queueIsEmpty(); }));
    EXPECT_TRUE(fs::exists(moved.string() + "-wal"));
    // The empty suffix stands for the database itself, so the main file and both side files must
    // have left the old folder.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(docs / ("live.db" + std::string(suffix)))) << suffix;
    // The sum of 465 is 1 + 2 + … + 30, so the check covers the values as well as the number of
    // rows.
    EXPECT_EQ(sqlite3Output(moved, "SELECT count(*), sum(x) FROM t;"), "30|465\n");
}

TEST_F(FileDropTest, ImportCopiesThePickedFilesUnderFreeNamesWithOneReload) {
    const fs::path outside = testing::makeTempDir("picked");
    // Each file holds its own name as content, which later shows which source ended up under which
    // name.
    for (const char* name : {"a.db", "b.sql", "c.csv"}) testing::writeFile(outside / name, name);
    testing::writeFile(docs / "a.db", "mine");
    CMFileListBrowser* screen = showFolder(docs);
    int addEvents = 0;
    // The token is kept in a variable so that the observer can count until the test ends.
    ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
        CMFileList::eventNotificationName, [&](const Notification& note) {
            auto* event = static_cast<const CMFileList::Event*>(note.object);
            if (event && event->kind == CMFileList::Event::Kind::fileItemDidAdd) ++addEvents;
        });

    ASSERT_TRUE(clickShown("Add"));
    ASSERT_TRUE(testing::clickListRow("Import Files"));
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The dialog is a window of its own, so it is searched for among the shown windows;
        // qobject_cast gives null for the others.
        for (QWidget* window : testing::shownWindows()) {
            if ((picker = qobject_cast<QFileDialog*>(window))) return true;
        }
        return false;
    }));
    // The directory is set first, so the bare names typed below are looked up in it.
    // "fileNameEdit" is the name field inside Qt's own dialog; a native dialog would have no such
    // child.
    picker->setDirectory(QString::fromStdString(outside.string()));
    auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(testing::usable(name));
    // Several names in quotes, separated by spaces, are how this field takes a multiple selection.
    testing::typeInto(name, "\"a.db\" \"b.sql\" \"c.csv\"");
    ASSERT_TRUE(waitUntil([&] { return testing::findShown("Open") && testing::findShown("Open")->isEnabled(); }));
    ASSERT_TRUE(clickShown("Open"));
    // Four rows: the a.db that was there, plus "a 2.db", "b.sql" and "c.csv".
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 4; }));
    EXPECT_EQ(testing::readFile(docs / "a 2.db"), "a.db");
    EXPECT_EQ(testing::readFile(docs / "a.db"), "mine");
    EXPECT_EQ(testing::readFile(docs / "c.csv"), "c.csv");
    ASSERT_TRUE(waitUntil([] { return queueIsEmpty(); }));
    // A late second event has to be given time to arrive, or the count below would prove little.
    ASSERT_TRUE(testing::waitUntilQuiet());
    // Three files were added but one event is expected: the import reports them as a batch.
    EXPECT_EQ(addEvents, 1);
    // Looked at once the queue is empty, since a flag still set now would outlast the import.
    EXPECT_FALSE(screen->disableReloadData);
}

}  // namespace
}  // namespace cobblemere
