/*
 * Runs file lists on real folders below the documents directory and checks what they show and what
 * they tell their delegates. A list is bound to a folder, made to observe it and then reloaded,
 * and the result arrives later through a callback. Moving, copying and deleting go through static
 * calls that post an event, from which each list works out whether it is concerned. The folder
 * watch can reload a list as well, so several tests accept either route. Before a test claims that
 * nothing happened, it drains the pending folder events.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "Wait.h"
#include "TestEnvironment.h"
#include "browser/CMFileList.h"
#include "foundation/CobblemereConstants.h"
#include "platform/FolderWatcher.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {
namespace {

using testing::waitFor;
using testing::writeFile;
namespace fs = std::filesystem;

// Records what a list tells its screen.
class RecordingDelegate : public CMFileListDelegate {
public:
    bool fileListShouldHandleEvents(CMFileList&) override { return acceptsEvents; }
    void fileListDidDeleteItems(CMFileList&, const std::vector<CMFileItemPtr>& items) override {
        calls.push_back("delete:" + std::to_string(items.size()));
    }
    void fileListDidMoveItem(CMFileList&, const CMFileItemPtr&, const fs::path& to) override {
        calls.push_back("move:" + to.filename().string());
    }
    void fileListDidCopyItem(CMFileList&, const CMFileItemPtr&, const fs::path& to) override {
        calls.push_back("copy:" + to.filename().string());
    }
    void fileListDidAddItem(CMFileList&, const CMFileItemPtr& item) override {
        calls.push_back("add:" + item->fileURL().filename().string());
    }
    void fileListDirectoryItemDidChange(CMFileList&, const CMFileItemPtr&) override { calls.push_back("folder"); }
    void fileListDidReloadAfterSubitemChange(CMFileList&, const CMFileItemPtr&) override { calls.push_back("subitem"); }
    bool acceptsEvents = true;
    // Calls are kept in order as short texts such as "move:x.db" or "delete:1". Tests compare them
    // whole or by the part before the colon, so a change of wording here must be carried over to
    // them.
    std::vector<std::string> calls;
};

// The file-list events about items below `folder` posted while it lives.
struct EventRecorder {
    // The observer holds a pointer to this object, so a recorder must stay where it was made and
    // not be copied or moved.
    explicit EventRecorder(const fs::path& folder)
        : token(NotificationCenter::defaultCenter().addObserver(
              CMFileList::eventNotificationName, [this, folder](const Notification& notification) {
                  // The notification carries an untyped pointer. The cast holds because the
                  // observer is registered for this one name; the event is then copied, so the
                  // test can read it after the call.
                  const auto& event = *static_cast<const CMFileList::Event*>(notification.object);
                  // An event names one item or a list of them. The single item is preferred, then
                  // the first of the list; with neither, the event is dropped.
                  auto item = event.fileItem            ? event.fileItem
                              : event.fileItems.empty() ? nullptr
                                                        : event.fileItems.front();
                  // The added slash keeps a neighbour out: "/d/ab/x" does not begin with "/d/a/".
                  // This also filters out events from other folders.
                  if (item && item->fileURL().string().rfind(folder.string() + "/", 0) == 0) events.push_back(event);
              })) {}
    std::vector<CMFileList::Event> events;
    // Declared after the events, so it is created after them and destroyed before them. The vector
    // therefore exists for as long as the observer can write to it.
    ObserverToken token;
};

bool reported(const RecordingDelegate& delegate, const std::string& eventCall) {
    // Our own change is seen twice: as the posted event and by the folder watch. Whichever
    // reload comes first reports the change.
    for (const auto& call : delegate.calls)
        if (call == eventCall || call == "subitem") return true;
    return false;
}

// Gives the names as they are on disk, so a placeholder shows up as ".c.db.icloud" and not under
// the name it is sorted by.
std::vector<std::string> names(const std::vector<CMFileItemPtr>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item->fileURL().filename().string());
    return result;
}

class FolderList : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so tests do not see each other's files. It
        // is removed first in case an aborted run left something in it.
        folder = CobblemereConstants::documentsDirectoryURL() /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The list is observing its folder when it is returned, but no load has been asked for; tests
    // call reload() for that. With an observer in place, a change on disk may reload it at some
    // later moment too.
    std::shared_ptr<CMFileList> listOf(const fs::path& url, std::shared_ptr<RecordingDelegate> delegate = nullptr) {
        auto list = CMFileList::make({CobblemereConstants::databaseTypeIdentifier()});
        list->setDirectoryFileItem(CMFileItem::make(url));
        list->observeDirectoryFileItem();
        if (delegate) list->setDelegate(delegate);
        return list;
    }
    // Turns the callback into a plain return value. The optional tells "not called yet" from
    // "called with no change", which a bare bool could not. If the wait runs out, the test fails
    // and the result is false.
    static bool reload(CMFileList& list) {
        std::optional<bool> changed;
        list.reload([&](bool result) { changed = result; });
        EXPECT_TRUE(waitFor([&] { return changed.has_value(); }));
        return changed.value_or(false);
    }

    fs::path folder;
};

TEST_F(FolderList, SortsByNameWithPlaceholdersUnderTheirOwnNames) {
    for (auto name : {"b.db", "A.sql", ".c.db.icloud", "d.csv", "Sub"}) writeFile(folder / name);
    auto list = listOf(folder);
    EXPECT_TRUE(reload(*list));
    // Case plays no part in the order, so "A.sql" comes before "b.db" and "Sub" last. The
    // placeholder stands between b and d because it is sorted as "c.db".
    EXPECT_EQ(names(list->fileItems()), (std::vector<std::string>{"A.sql", "b.db", ".c.db.icloud", "d.csv", "Sub"}));
    EXPECT_EQ(names(list->filteredFileItems()), names(list->fileItems()));
    for (const auto& item : list->fileItems()) EXPECT_TRUE(item->isPresenting());
}

TEST_F(FolderList, UnchangedFolderKeepsItsItemsAndReportsNoChange) {
    writeFile(folder / "a.db");
    auto list = listOf(folder);
    ASSERT_TRUE(reload(*list));
    auto before = list->fileItems();
    EXPECT_FALSE(reload(*list));
    EXPECT_EQ(list->fileItems(), before);  // the same objects
    // The folder watch may reload first, so only the outcome is certain here.
    writeFile(folder / "b.db");
    reload(*list);
    EXPECT_EQ(list->fileItems().size(), 2u);
}

TEST_F(FolderList, FilterMatchesNamesWithoutRegardToCase) {
    for (auto name : {"a.db", "DBA.sql", "data.csv"}) writeFile(folder / name);
    auto list = listOf(folder);
    reload(*list);
    list->setFilterText("DB");
    // "DB" is found at the end of "a.db" and at the start of "DBA.sql", so it may stand anywhere
    // in the name. "data.csv" does not contain it.
    EXPECT_EQ(names(list->filteredFileItems()), (std::vector<std::string>{"a.db", "DBA.sql"}));
    list->setFilterText("");
    EXPECT_EQ(list->filteredFileItems(), list->fileItems());
    // A reload keeps the filter applied.
    list->setFilterText("csv");
    writeFile(folder / "more.csv");
    reload(*list);
    EXPECT_EQ(names(list->filteredFileItems()), (std::vector<std::string>{"data.csv", "more.csv"}));
}

TEST_F(FolderList, TheInboxIsNeverListed) {
    auto documents = CobblemereConstants::documentsDirectoryURL();
    auto inbox = CobblemereConstants::inboxDirectoryURL();
    writeFile(inbox / "incoming.db");
    writeFile(documents / "Inboxes" / "kept.db");  // a neighbour whose name merely starts alike
    auto root = listOf(documents);
    reload(*root);
    auto rootNames = names(root->fileItems());
    // The documents folder is shared with other tests, so the two names are counted instead of
    // comparing the whole listing.
    EXPECT_EQ(std::count(rootNames.begin(), rootNames.end(), "Inbox"), 0);
    EXPECT_EQ(std::count(rootNames.begin(), rootNames.end(), "Inboxes"), 1);
    // Opening the inbox directly shows nothing either, although incoming.db was written into it.
    auto inside = listOf(inbox);
    reload(*inside);
    EXPECT_TRUE(inside->fileItems().empty());
    // TearDown removes only the folder named after the test, and these two lie outside it.
    fs::remove_all(inbox);
    fs::remove_all(documents / "Inboxes");
}

// Whether a save still runs cannot be told from a listing (another machine may share the
// folder): a listing hides the temporaries and changes nothing on disk.
TEST_F(FolderList, SaveTemporariesAreNeverListedAndTheListingLeavesThemAlone) {
    // The child ends at once and is waited for, so its number belongs to a finished process, while
    // getpid() gives one that is running. Leaving through _exit keeps the child from running the
    // exit handlers and flushing the output buffers it inherited from the test program.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string ended = ".s.sql.cm-tmp-" + std::to_string(child) + "-0";
    const std::string running = ".s.sql.cm-tmp-" + std::to_string(::getpid()) + "-1";
    const std::string setAside = ".r Message.csv.cm-old-" + std::to_string(child) + "-2";
    // ".hidden.sql" is there to show that a leading dot alone does not hide a file; the marker in
    // the name does.
    for (const auto& name : {std::string("s.sql"), std::string(".hidden.sql"), ended, running, setAside})
        writeFile(folder / name);
    auto list = listOf(folder);
    reload(*list);
    EXPECT_EQ(names(list->fileItems()), (std::vector<std::string>{".hidden.sql", "s.sql"}));
    std::vector<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(folder)) onDisk.push_back(entry.path().filename().string());
    // A directory is read in no particular order, so both lists are sorted before they are
    // compared.
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<std::string> expected{".hidden.sql", "s.sql", ended, running, setAside};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(onDisk, expected);
}

TEST_F(FolderList, AVanishedFolderBecomesEmpty) {
    writeFile(folder / "sub" / "a.db");
    auto list = listOf(folder / "sub");
    // The first load must report a change, which shows that the list had something to lose before
    // its folder went.
    ASSERT_TRUE(reload(*list));
    fs::remove_all(folder / "sub");
    reload(*list);  // the folder watch may have reloaded first
    EXPECT_TRUE(list->fileItems().empty());
}

TEST_F(FolderList, ReleasedListNeverCallsItsCompletion) {
    // Many files make the load take longer, so that the list is more likely to be released while
    // it is still running.
    for (int i = 0; i < 200; ++i) writeFile(folder / ("f" + std::to_string(i)));
    bool called = false;
    // The completion holds the token: once every copy of it is gone, it can no longer be called.
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> completionAlive = token;
    {
        auto list = listOf(folder);
        list->reload([&called, token](bool) { called = true; });
    }
    // Drops the test's own copy, so what is left belongs to the completion. Waiting for it to
    // expire gives a definite moment after which the flag cannot change, which a fixed delay would
    // not.
    token.reset();
    ASSERT_TRUE(waitFor([&] { return completionAlive.expired(); }));
    EXPECT_FALSE(called);
}

TEST_F(FolderList, AllowedFileItemsByType) {
    writeFile(folder / "b.db");
    writeFile(folder / "A.sqlite");
    writeFile(folder / "notes.sql");
    writeFile(folder / "Sub" / "deep.db");
    auto list = CMFileList::make({CobblemereConstants::databaseTypeIdentifier()});
    // This call fills the list before it returns and needs no directory item, so there is nothing
    // to wait for. Only the folder itself is searched, and "notes.sql" is left out because it is
    // not of the database type.
    list->allowedFileItems(folder, false);
    EXPECT_EQ(names(list->fileItems()), (std::vector<std::string>{"A.sqlite", "b.db"}));
    // With true the search goes down into Sub, and deep.db is sorted in among the others by name.
    list->allowedFileItems(folder, true);
    EXPECT_EQ(names(list->fileItems()), (std::vector<std::string>{"A.sqlite", "b.db", "deep.db"}));
    list->setAllowedUTIs({CobblemereConstants::folderTypeIdentifier()});
    list->allowedFileItems(folder, false);
    EXPECT_EQ(names(list->fileItems()), (std::vector<std::string>{"Sub"}));
}

TEST_F(FolderList, OutsideChangesReloadTheListThroughOneWatch) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto list = listOf(folder, delegate);
    reload(*list);
    for (int i = 0; i < 50; ++i) writeFile(folder / ("outside" + std::to_string(i) + ".db"));
    // The files may arrive over several reloads, so the test waits for the final number. How many
    // "subitem" calls that takes is not fixed, hence the check for more than none.
    EXPECT_TRUE(waitFor([&] { return list->fileItems().size() == 50; }));
    EXPECT_TRUE(waitFor([&] { return std::count(delegate->calls.begin(), delegate->calls.end(), "subitem") > 0; }));
}

TEST_F(FolderList, OwnMoveConcernsBothFoldersAndEachReportsItsChange) {
    writeFile(folder / "A" / "x.db");
    fs::create_directories(folder / "B");
    fs::create_directories(folder / "C");
    auto delegateA = std::make_shared<RecordingDelegate>();
    auto delegateB = std::make_shared<RecordingDelegate>();
    auto delegateC = std::make_shared<RecordingDelegate>();
    auto listA = listOf(folder / "A", delegateA);
    auto listB = listOf(folder / "B", delegateB);
    auto listC = listOf(folder / "C", delegateC);
    // All three lists are loaded before the move, so that a later reload has a known state to
    // differ from.
    for (auto* list : {listA.get(), listB.get(), listC.get()}) reload(*list);

    EventRecorder recorder(folder);
    auto item = listA->fileItems().front();
    // The call returns an error if there is one, so an empty result means the file was moved.
    ASSERT_FALSE(CMFileList::moveFileItem(item, folder / "B" / "x.db"));
    EXPECT_TRUE(waitFor([&] { return reported(*delegateA, "move:x.db") && reported(*delegateB, "move:x.db"); }));
    EXPECT_TRUE(listA->fileItems().empty());
    EXPECT_EQ(names(listB->fileItems()), std::vector<std::string>{"x.db"});
    // One move posts one event, even though two lists act on it.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, CMFileList::Event::Kind::fileItemDidMove);
    EXPECT_EQ(recorder.events[0].toURL, folder / "B" / "x.db");
    // Without draining, the silence of the third list could just mean that its events had not
    // arrived yet.
    ASSERT_TRUE(testing::drainFolderEvents());
    EXPECT_TRUE(delegateC->calls.empty());
}

TEST_F(FolderList, ListsThatDeclineEventsIgnoreThem) {
    writeFile(folder / "x.db");
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->acceptsEvents = false;
    auto list = listOf(folder, delegate);
    reload(*list);
    ASSERT_FALSE(CMFileList::copyFileItem(list->fileItems().front(), folder / "y.db"));
    ASSERT_TRUE(testing::drainFolderEvents());
    // The folder watch may still report the new file as "subitem"; what must be missing is the
    // "copy" call that comes from the event.
    EXPECT_TRUE(std::none_of(delegate->calls.begin(), delegate->calls.end(),
                             [](const std::string& call) { return call.rfind("copy", 0) == 0; }));
}

TEST_F(FolderList, CopyOntoAnExistingNameFailsAndPostsNothing) {
    writeFile(folder / "a.db", "A");
    writeFile(folder / "b.db", "B");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto list = listOf(folder, delegate);
    reload(*list);
    // The list is sorted by name, so the first item is a.db. The target keeps its content "B",
    // which shows that the copy does not overwrite, and the delegate hears nothing because nothing
    // changed.
    auto error = CMFileList::copyFileItem(list->fileItems().front(), folder / "b.db");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EEXIST);
    EXPECT_EQ(testing::readFile(folder / "b.db"), "B");
    ASSERT_TRUE(testing::drainFolderEvents());
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(FolderList, DeletingReportsTheDeletedItemsAndTheLastFailure) {
    writeFile(folder / "a.db");
    writeFile(folder / "a.db-wal");
    EventRecorder recorder(folder);
    // The outer optional says whether the completion was called, the inner one whether it brought
    // an error. One level could not tell "not finished" from "finished without an error".
    std::optional<std::optional<FileError>> result;
    // b.db is already gone, so it cannot be deleted.
    CMFileList::removeFileItems({CMFileItem::make(folder / "a.db"), CMFileItem::make(folder / "b.db")},
                                [&](const std::optional<FileError>& error) { result = error; });
    EXPECT_TRUE(waitFor([&] { return result.has_value() && !recorder.events.empty(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->code, ENOENT);
    EXPECT_NE((*result)->message.find("b.db"), std::string::npos);
    ASSERT_EQ(recorder.events.size(), 1u);
    // The event lists what was really deleted: b.db is missing because it failed, and the
    // companion is not listed as an item of its own.
    EXPECT_EQ(names(recorder.events[0].fileItems), std::vector<std::string>{"a.db"});
    EXPECT_FALSE(fs::exists(folder / "a.db-wal"));  // the companion went with its database
    EXPECT_FALSE(fs::exists(folder / "a.db"));
}

TEST_F(FolderList, DeletionFirstInAnotherFolderDoesNotReloadThisOne) {
    writeFile(folder / "other" / "o.db");
    writeFile(folder / "shown" / "s.db");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto list = listOf(folder / "shown", delegate);
    reload(*list);
    bool done = false;
    // The first item lies in the other folder, and that settles whom the event concerns. This list
    // makes no "delete" report although s.db is among the items; the folder watch may still report
    // it as "subitem".
    CMFileList::removeFileItems(
        {CMFileItem::make(folder / "other" / "o.db"), CMFileItem::make(folder / "shown" / "s.db")},
        [&](const std::optional<FileError>&) { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(testing::drainFolderEvents());
    EXPECT_TRUE(std::none_of(delegate->calls.begin(), delegate->calls.end(),
                             [](const std::string& call) { return call.rfind("delete", 0) == 0; }));
}

}  // namespace
}  // namespace cobblemere
