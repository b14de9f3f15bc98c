#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QLabel>
#include <QPixmap>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ProcessTestSupport.h"
#include "UiWait.h"
#include "app/HandOverServer.h"
#include "app/TemporaryFolders.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/Application.h"
#include "browser/BrowserPathRules.h"
#include "browser/CMRecentsManager.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListEmptyFilePlaceholder.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/preferences/UbiquitousKeyValueStoreHandler.h"
#include "foundation/preferences/ReviewPromptPreferences.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"

extern char** environ;

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;

using testing::waitUntil;
using testing::writeFile;

// The id of a process that has ended (and been reaped).
std::string endedProcess() {
    // The child leaves through _exit, so none of the exit handlers or buffered output it inherited
    // from the test process run a second time.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    // Without this wait the child would stay a zombie, and its id would still count as an existing
    // process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

// The delegate is a member, so it is destroyed after TearDown has already deleted the window it
// was given.
class StartUpTest : public ::testing::Test {
protected:
    // Prepares the window and the delegate but does not launch, so that a test can first put files
    // where the launch will find them.
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        docs = C::documentsDirectoryURL();
        // Later checks depend on an empty start: the empty-library placeholder, the row count of
        // six and the name "mail 2.db" would all change with leftover files.
        testing::emptyFolder(docs);
        window = new MainWindow();
        delegate.setWindow(window);
    }
    void TearDown() override {
        // The registry is static and the opener from launch() captures this fixture, so it is
        // replaced by an empty one before the fixture goes away.
        CMFileOpener::registerOpener(C::databaseTypeIdentifier(), {});
        delete window;
        // No event loop runs between tests, so objects marked with deleteLater are deleted here,
        // while the main executor is still installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeQtMainExecutor();
    }
    void launch() {
        ASSERT_TRUE(delegate.didFinishLaunching());
        // Launching installs the real database window; these tests only watch what opens.
        CMFileOpener::registerOpener(C::databaseTypeIdentifier(),
                                     [this](ViewController& presenter, const fs::path& url) {
                                         opened.push_back(url);
                                         // Presenting a full-screen controller matters as much as
                                         // recording the URL: it makes the browser count as
                                         // covered, which the refusal of a second file depends on.
                                         auto* screen = new ViewController();
                                         screen->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
                                         presenter.present(screen, false);
                                     });
        window->makeKeyAndVisible();
    }

    fs::path docs;
    MainWindow* window = nullptr;
    AppDelegate delegate;
    // The URLs in the order they were opened. Tests mostly compare the whole list, so a file
    // opened twice or by mistake fails them too.
    std::vector<fs::path> opened;
};

TEST_F(StartUpTest, LaunchPreparesTheBrowserAndCleansOnlyItsOwnFolders) {
    const fs::path tempFilter = C::tempFilterDirectoryURL();
    const fs::path quickLook = C::quickLookDirectoryURL();
    // Lies in the same temporary directory as the folders being cleaned, so a launch or exit that
    // emptied the whole directory would be caught.
    const fs::path sibling = C::temporaryDirectoryURL() / "TempDrop" / "keep.db";
    writeFile(tempFilter / "unsaved.cmfilter");
    writeFile(quickLook / "preview.txt");
    writeFile(sibling);
    // What saves cut short by an ended process left in the settings and the export folders goes;
    // what this running process is writing stays.
    const std::string ended = endedProcess();
    // The number after "cm-tmp-" is the id of the writing process. If the ended child was 4711,
    // this is ".standard.json.cm-tmp-4711-0", which the launch must remove; the same name with
    // this process's own id must stay.
    const fs::path settingsLeftover = Folders::config() / (".standard.json.cm-tmp-" + ended + "-0");
    const fs::path exportLeftover = C::temporaryDirectoryURL() / (".shop_250203_140509.sql.cm-tmp-" + ended + "-3");
    const fs::path settingsBeingWritten =
        Folders::config() / (".standard.json.cm-tmp-" + std::to_string(::getpid()) + "-0");
    for (const auto& file : {settingsLeftover, exportLeftover, settingsBeingWritten}) writeFile(file);

    launch();
    EXPECT_FALSE(fs::exists(tempFilter));
    EXPECT_FALSE(fs::exists(settingsLeftover));
    EXPECT_FALSE(fs::exists(exportLeftover));
    EXPECT_TRUE(fs::exists(settingsBeingWritten));
    // The launch rightly left this file, so the test removes it itself to keep it out of the
    // settings folder for later tests.
    fs::remove(settingsBeingWritten);
    EXPECT_TRUE(fs::exists(quickLook)) << "previews live until exit";
    EXPECT_TRUE(fs::exists(sibling));
    BrowseFileListTabBarController* browser = delegate.rootBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(window->rootViewController(), browser);
    EXPECT_EQ(browser->goal, BrowseGoal::browse);
    EXPECT_EQ(browser->allowedUTIs, RootFileListTableViewController::defaultAllowedUTIs());
    EXPECT_FALSE(browser->isFilePickerMode);

    // Again, without a filter folder: nothing is reported, the mirror handler stays the one.
    UbiquitousKeyValueStoreHandler* handler = delegate.keyValueStoreHandler();
    // Called directly and not through launch(), so the recording opener is not put back; that is
    // fine here because no file is opened afterwards.
    ASSERT_TRUE(delegate.didFinishLaunching());
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_EQ(delegate.keyValueStoreHandler(), handler);
    EXPECT_EQ(handler, &UbiquitousKeyValueStoreHandler::shared());
    EXPECT_FALSE(browser->isPresentingAnything());

    delegate.willTerminate();
    EXPECT_FALSE(fs::exists(quickLook));
    EXPECT_TRUE(fs::exists(sibling));
}

TEST_F(StartUpTest, IncomingFilesOpenOnTheRootListUnlessADocumentCoversIt) {
    launch();
    const fs::path db = docs / "a.db";
    const fs::path text = docs / "notes.txt";
    const fs::path other = fs::path(testing::makeTempDir("ext")) / "b.db";
    writeFile(db);
    writeFile(text);
    writeFile(other);

    delegate.openIncomingURL(text);  // a type the browser does not show
    // An ignored file gives nothing to wait for, so pending work is drained before checking that
    // nothing opened.
    ASSERT_TRUE(testing::drain());
    EXPECT_TRUE(opened.empty());

    delegate.openIncomingURL(db);
    // Opening does not have to be finished when openIncomingURL returns, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<fs::path>{db});
    BrowseFileListTabBarController* browser = delegate.rootBrowser();
    EXPECT_EQ(browser->selectedIndex(), 1);
    EXPECT_TRUE(browser->isPresentingAnything());

    // The document covers the browser now: the next file stays unopened, and a hand-over says so.
    delegate.openIncomingURL(other);
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(opened.size(), 1u);
    std::string error;
    // The refusal comes back at once as false, with a text that must hold both the reason and the
    // file's name.
    EXPECT_FALSE(acceptHandedOverFiles(delegate, {other}, error));
    EXPECT_NE(error.find("document"), std::string::npos) << error;
    EXPECT_NE(error.find("b.db"), std::string::npos) << error;
    // The running window says why, naming the file, over the document.
    QLabel* said = nullptr;
    // The message is looked for among all visible labels by its words, so the test does not depend
    // on which kind of screen shows it.
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains("b.db") && label->text().contains("document"))
                said = label;
        }
        return said != nullptr;
    }));
}

// Each file is handed over in a call of its own. The final list holds only c.db, which also proves
// that the two refused files were never opened.
TEST_F(StartUpTest, HandOverRefusesWhatItCannotOpenAndOpensTheRest) {
    launch();
    const fs::path db = docs / "c.db";
    writeFile(db);
    writeFile(docs / "notes.txt");
    std::string error;
    EXPECT_FALSE(acceptHandedOverFiles(delegate, {docs / "missing.db"}, error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    EXPECT_FALSE(acceptHandedOverFiles(delegate, {docs / "notes.txt"}, error));
    EXPECT_NE(error.find("not a kind of file"), std::string::npos) << error;
    EXPECT_TRUE(acceptHandedOverFiles(delegate, {db}, error)) << error;
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<fs::path>{db});
}

// Inbox "mail.db" meets an existing "mail.db" in the documents folder, so it is moved to "mail
// 2.db", and that new path is the one opened.
TEST_F(StartUpTest, FileWaitingInTheInboxMovesIntoDocumentsFirst) {
    launch();
    const fs::path inboxFile = C::inboxDirectoryURL() / "mail.db";
    writeFile(inboxFile);
    writeFile(docs / "mail.db", "older");  // the name is taken
    delegate.openIncomingURL(inboxFile);
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<fs::path>{docs / "mail 2.db"});
    EXPECT_FALSE(fs::exists(inboxFile));
}

TEST_F(StartUpTest, ClosingADocumentWithDoneCountsAFinishedPieceOfWork) {
    // Clears the count kept from earlier runs, so that the first close must give exactly 1.
    UserDefaults::standard().remove("ProcessCompletedCount");
    launch();
    BrowseFileListTabBarController* browser = delegate.rootBrowser();
    ASSERT_NE(browser, nullptr);
    // Two rounds show that each close adds one, giving 1 and then 2, and does not merely set a
    // mark.
    for (int i = 1; i <= 2; ++i) {
        auto* document = new ViewController();
        auto* navigation = new NavigationController(document);
        navigation->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
        document->addDoneToDismissButton();
        browser->present(navigation, false);
        QAbstractButton* done = nullptr;
        for (auto* button : window->findChildren<QAbstractButton*>()) {
            // The visibility check passes over any button of the previous round that has been
            // dismissed but not yet deleted.
            if (button->isVisible() && button->text() == "Done") done = button;
        }
        ASSERT_NE(done, nullptr);
        QTest::mouseClick(done, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ReviewPromptPreferences::processCompletedCount.wrappedValue() == i; }));
    }
    // A screen closed with Cancel is no finished work.
    auto* other = new ViewController();
    auto* navigation = new NavigationController(other);
    other->addCancelToDismissButton();
    browser->present(navigation, false);
    // Calls the button's handler directly; the count must still be 2 afterwards.
    other->cancelToDismissButtonPressed();
    ASSERT_TRUE(testing::drain());
    EXPECT_EQ(ReviewPromptPreferences::processCompletedCount.wrappedValue(), 2);
}

TEST_F(StartUpTest, ScreenshotsOfTheMainWindow) {
    launch();
    // The cast doubles as a check: it gives null if the list shown after launch is not the root
    // list.
    auto* root = dynamic_cast<RootFileListTableViewController*>(
        delegate.rootBrowser()->browseSplitViewController()->currentFileListBrowser());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitUntil([&] { return root->isEmptyFilePlaceholderShown(); }));
    EXPECT_EQ(root->emptyFilePlaceholder()->titleLabel()->text().toStdString(), "Empty File Library");
    EXPECT_EQ(
        root->emptyFilePlaceholder()->detialLabel()->text().toStdString(),
        "To create a new database, create a new SQL file, create a new folder, etc, please click 'Add' at the top "
        "of the window.");
    const fs::path out = fs::path(CM_BUILD_DIR) / "screenshots";
    fs::create_directories(out);
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(window->grab().save(QString::fromStdString((out / "main-window-empty.png").string())));

    // These make six entries at the top level, since "Archive/old.db" appears there only as its
    // folder Archive; the wait below expects six rows.
    for (const char* name :
         {"Sales.db", "Sales.db-wal", "report.sql", "people.csv", "Archive/old.db", "recent.cmfilter"}) {
        writeFile(docs / name);
    }
    root->reloadFileList();
    ASSERT_TRUE(waitUntil([&] { return root->rows().size() == 6; }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(window->grab().save(QString::fromStdString((out / "main-window-files.png").string())));
}

// The real executable, twice: the second start hands its file over and exits 0.
class TwoProcessesTest : public ::testing::Test {
protected:
    static pid_t spawn(const std::vector<std::string>& args) { return testing::spawnProcess(args); }
    // Gives -1 while the process still runs, and it can then be waited for again, as the first
    // instance is. Once a status is returned the process has been reaped, so its id must not be
    // waited for a second time.
    static int waitExit(pid_t pid, int ms) { return testing::waitForExit(pid, ms); }
    // Until the process listens on the socket, or ends without.
    static bool waitForSocket(pid_t pid, const fs::path& socket) {
        // Both results are dropped: a process that ended early simply gives false, and it has been
        // reaped by then.
        bool ended = false;
        int status = 0;
        return testing::waitForPathWhileRunning(pid, socket, testing::slowStartMs, ended, status);
    }
    // True once the running instance lists the file among its recent documents, as it does when
    // it opens a document's screen. Read from its store, afresh.
    static bool listsAsRecent(const fs::path& file) {
        UserDefaults store(UserDefaults::standard().path());
        const std::shared_ptr<CMRecentsManager> recents = CMRecentsManager::make(store, {});
        for (const fs::path& url : recents->recentDocumentURLs()) {
            // Both sides are normalised, so two spellings of the same path still match.
            if (normalisedItemPath(url) == normalisedItemPath(file)) return true;
        }
        return false;
    }
    static bool waitUntilListedAsRecent(const fs::path& file, int ms) {
        const fs::path folder = UserDefaults::standard().path().parent_path();
        // The folder has to exist before it can be watched, even if no settings have been saved
        // yet.
        fs::create_directories(folder);
        return testing::waitForChangesIn(
            folder, [&] { return listsAsRecent(file); }, ms);
    }
    // Talks to the socket without the executable, so a test can send a request the executable
    // itself might not produce. Reading goes on until the other side closes the connection, so the
    // reply is complete when this returns.
    static std::string sendRaw(const fs::path& socket, const std::string& bytes) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            // Contains no "accepted" field, so the caller's check fails and prints this text as
            // the reason.
            return "connect failed";
        }
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string reply;
        char buffer[512];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return reply;
    }
    static std::string binary() { return testing::cobblemereBinary(); }
};

TEST_F(TwoProcessesTest, SecondStartHandsItsFileToTheFirst) {
    if (!fs::exists(binary())) GTEST_SKIP() << "no cobblemere binary at " << binary();
    const fs::path socket = HandOverServer::defaultSocketPath();
    const fs::path db = C::documentsDirectoryURL() / "handed.db";
    writeFile(db);

    // Nobody listens: this start becomes the instance and shows the window.
    pid_t first = spawn({binary()});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitForSocket(first, socket)) << "the first start did not begin listening";
    EXPECT_EQ(waitExit(first, 300), -1) << "the first start keeps running";

    // If the file were already listed, the later wait would succeed at once and prove nothing.
    ASSERT_FALSE(listsAsRecent(db));
    pid_t second = spawn({binary(), db.string()});
    ASSERT_GT(second, 0);
    // Status 0 says only that the file was accepted. Whether it was opened is read from the store
    // next, and the third start must wait for that, or it could arrive before a document covers
    // the browser.
    EXPECT_EQ(waitExit(second, testing::slowStartMs), 0);

    // The handed database now covers the browser: a further file is refused.
    ASSERT_TRUE(waitUntilListedAsRecent(db, testing::slowStartMs)) << "the first start did not open the handed file";
    pid_t third = spawn({binary(), db.string()});
    ASSERT_GT(third, 0);
    EXPECT_EQ(waitExit(third, testing::slowStartMs), 1) << "a document open in the instance refuses hand-overs";

    pid_t missing = spawn({binary(), (C::documentsDirectoryURL() / "missing.db").string()});
    EXPECT_EQ(waitExit(missing, testing::slowStartMs), 1) << "a refused hand-over is an error";

    std::string reply = sendRaw(socket, "{\"open\": \"/etc/passwd\"}\n");
    EXPECT_NE(reply.find("\"accepted\":false"), std::string::npos) << reply;

    // Written while the instance runs, so its removal can only come from the way the instance
    // ends.
    const fs::path quickLook = C::quickLookDirectoryURL();
    writeFile(quickLook / "preview.txt");
    kill(first, SIGTERM);
    // A process killed by the signal itself would give 128 here; 0 means it caught SIGTERM and
    // returned normally, which is also when the socket and previews are removed.
    EXPECT_EQ(waitExit(first, testing::slowStartMs), 0) << "a terminated instance ends its loop normally";
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(fs::exists(quickLook));
}

}  // namespace
}  // namespace cobblemere
