/*
 * Drives text documents over real files in a temporary folder and checks what reaches the
 * delegate, the other documents of the same file and the disk. A test usually opens a document,
 * posts an edit, which marks it unsaved, and then lets a save, a close, the autosave timer, the
 * registry or the release of the last reference write it. The autosave delay, the registry and the
 * run loop are shared by the whole process, so the fixture resets the delay and drains the loop
 * around each test. State changes and file watching need the loop to turn before their effects can
 * be checked.
 */
#include "editor/CMTextDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sstream>
#include <thread>

#include "TestEnvironment.h"
#include "editor/TextDocumentLimits.h"
#include "editor/TextDocumentRegistry.h"
#include "platform/DispatchQueue.h"
#include "TestFiles.h"
#include "Wait.h"
#include "WithoutFilePrivileges.h"

namespace cobblemere {
namespace {

using namespace std::chrono_literals;

// Turns callbacks into strings, so one comparison covers their order, number and content. The
// prefix tells a document's own edit ("own:") from text that came from another document or from
// disk ("realtime:"). Documents are given just its address, so declare it before the document that
// uses it and it will outlive that document.
struct RecordingDelegate : CMTextDocumentDelegate {
    std::vector<std::string> calls;
    std::vector<std::string> failures;
    void textDocumentDidEnableEditing(CMTextDocument&) override { calls.push_back("enable"); }
    void textDocumentDidDisableEditing(CMTextDocument&) override { calls.push_back("disable"); }
    void textDocumentDidUpdateContent(CMTextDocument& document, bool isRealTime) override {
        calls.push_back((isRealTime ? "realtime:" : "own:") + document.text());
    }
    void textDocumentDidFail(CMTextDocument&, const CMTextDocumentFailure& failure, bool) override {
        failures.push_back(failure.description);
    }
};

class CMTextDocumentTest : public ::testing::Test {
protected:
    // With a delay of an hour no autosave fires during a test, so any write seen on disk has
    // another cause. Draining the loop keeps blocks queued by an earlier test from running in this
    // one.
    void SetUp() override {
        dir = testing::makeTempDir("textdoc");
        CMTextDocument::setAutosaveDelay(1h);
        RunLoop::runPending();
    }
    // The delay is static and would otherwise carry over into later tests of the process.
    void TearDown() override {
        CMTextDocument::setAutosaveDelay(1000ms);
        RunLoop::runPending();
    }
    // Relies on open() calling its completion before it returns, since the lambda captures a local
    // by reference. The loop is then drained and the recorded calls cleared, so a test sees just
    // what happens after opening. Failures are kept.
    std::shared_ptr<CMTextDocument> openDocument(const std::filesystem::path& path, RecordingDelegate& delegate) {
        auto document = CMTextDocument::make(path);
        document->setDelegate(&delegate);
        bool opened = false;
        document->open([&](bool success) { opened = success; });
        EXPECT_TRUE(opened) << path;
        RunLoop::runPending();
        delegate.calls.clear();
        return document;
    }
    std::filesystem::path dir;
};

TEST_F(CMTextDocumentTest, EditsReachEveryOtherDocumentOfTheSameFileOnly) {
    testing::writeFile(dir / "a.sql", "select 1;");
    testing::writeFile(dir / "b.sql", "select 2;");
    RecordingDelegate first, second, other;
    auto a1 = openDocument(dir / "a.sql", first);
    // The "." component makes the two paths differ as strings, so the documents find each other
    // only if the registry key is normalised.
    auto a2 = openDocument(dir / "." / "a.sql", second);  // another spelling of the same file
    auto b = openDocument(dir / "b.sql", other);

    a1->postContentUpdated("select 10;");
    // There is no turn of the run loop between the post and these checks: content updates are
    // delivered inline, unlike state changes.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"own:select 10;"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"realtime:select 10;"}));
    EXPECT_EQ(a2->text(), "select 10;");
    EXPECT_TRUE(a1->hasUnsavedChanges());
    EXPECT_FALSE(a2->hasUnsavedChanges());  // only the sender saves
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(b->text(), "select 2;");

    a2->postContentUpdated("select 11;");
    EXPECT_EQ(a1->text(), "select 11;");
    // Both documents hold "select 11;" by now, so closing them in either order cannot bring back
    // "select 10;".
    a1->close();
    a2->close();
    EXPECT_EQ(testing::readFile(dir / "a.sql"), "select 11;");
}

// An empty optional means the bytes were refused, which differs from an empty file that decodes to
// empty text.
TEST(TextFileDecoding, DecodesKnownEncodingsAndRefusesBinary) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    };
    // Cases with null bytes pass an explicit length, because construction from a plain literal
    // would stop at the first one. The literal is split after \xFE where an "a" follows, as "a"
    // would be read as another hex digit. In the big-endian case the pair D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, which is four bytes in UTF-8.
    const std::vector<Case> cases = {
        {"utf8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"latin1", "name;city\nJos\xE9;Z\xFCrich\n", "name;city\nJos\xC3\xA9;Z\xC3\xBCrich\n"},
        {"utf16le bom",
         std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         "a\xC3\xA9"},
        {"utf16be bom", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "a\xF0\x9F\x98\x80"},
        {"utf16 odd length",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         std::nullopt},
        {"utf16 lone surrogate", std::string("\xFF\xFE\x00\xD8", 4), std::nullopt},
        {"nul byte", std::string("SQLite format 3\0\x10\x00", 19), std::nullopt},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeTextFileContents(c.bytes), c.text) << c.name;
}

// The original encoding is not kept: the first save rewrites the complete file as UTF-8, including
// text that was not edited.
TEST_F(CMTextDocumentTest, LegacyEncodingOpensDecodedAndSavesAsUTF8) {
    testing::writeFile(dir / "latin.csv", "name;city\nJos\xE9;Z\xFCrich\n");
    testing::writeFile(dir / "wide.sql", std::string("\xFF\xFE"
                                                     "x\0",
                                                     4));
    RecordingDelegate delegate;
    auto latin = openDocument(dir / "latin.csv", delegate);
    EXPECT_EQ(latin->text(), "name;city\nJos\xC3\xA9;Z\xC3\xBCrich\n");
    latin->postContentUpdated(latin->text() + "Ren\xC3\xA9;Gen\xC3\xA8ve\n");
    latin->close();
    EXPECT_EQ(testing::readFile(dir / "latin.csv"),
              "name;city\nJos\xC3\xA9;Z\xC3\xBCrich\nRen\xC3\xA9;Gen\xC3\xA8ve\n");

    auto wide = openDocument(dir / "wide.sql", delegate);
    wide->postContentUpdated("y");
    wide->close();
    // The result is one byte: neither the byte order mark nor the two-byte units of the old
    // content survive the save.
    EXPECT_EQ(testing::readFile(dir / "wide.sql"), "y");
}

TEST_F(CMTextDocumentTest, BinaryFileIsRefusedAndNeverRewritten) {
    // The length of 21 counts the 20 written bytes and the literal's own terminating null.
    const std::string binary("SQLite format 3\0\x10\x00\x01\x01", 21);
    testing::writeFile(dir / "data.sql", binary);
    RecordingDelegate delegate;
    auto document = CMTextDocument::make(dir / "data.sql");
    document->setDelegate(&delegate);
    // An optional tells a completion that reported false from one that was not called at all.
    std::optional<bool> result;
    document->open([&](bool success) { result = success; });
    EXPECT_EQ(result, false);
    EXPECT_EQ(delegate.failures, (std::vector<std::string>{"Unable to parse text."}));
    EXPECT_EQ(document->text(), "");
    EXPECT_TRUE(document->documentState() & CMTextDocument::closed);
    // The document holds empty text after the refusal, so a write on release would truncate the
    // file. It is therefore dropped before the bytes are compared.
    document.reset();
    EXPECT_EQ(testing::readFile(dir / "data.sql"), binary);
}

// Endless inputs and files too large for a text screen are refused before they are read, with
// the reason; a file at the limit still opens. Nothing is written to any of them.
TEST_F(CMTextDocumentTest, EndlessOrOversizedFilesAreRefusedUnread) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Creates the special or oversized file at the given path. The extension matters, as
        // .cmfilter files have a size limit of their own.
        std::function<void(const fs::path&)> make;
        const char* failure;  // empty: opens
    } cases[] = {
        {"zero.csv", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"zero.sql", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"zero.cmfilter", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"fifo.csv", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"big.sql",
         [](const fs::path& p) {
             testing::writeFile(p, "select 1;");
             // Growing the file by resizing puts it one byte over the limit without building that
             // much text in memory.
             fs::resize_file(p, TextDocumentLimits::maximumTextFileSize + 1);
         },
         "is too large to open as text"},
        {"big.cmfilter",
         [](const fs::path& p) {
             testing::writeFile(p, std::string(TextDocumentLimits::maximumFilterFileSize + 1, 'a'));
         },
         "is too large to open as text"},
        {"limit.cmfilter",
         [](const fs::path& p) { testing::writeFile(p, std::string(TextDocumentLimits::maximumFilterFileSize, 'a')); },
         ""},
    };
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        c.make(path);
        // symlink_status looks at the link itself, not its target. A save that replaced the link
        // or the FIFO with a regular file would therefore show up as a changed type.
        const auto before = fs::symlink_status(path).type();
        RecordingDelegate delegate;
        auto document = CMTextDocument::make(path);
        document->setDelegate(&delegate);
        std::optional<bool> result;
        document->open([&](bool success) { result = success; });
        // The first character of an empty failure text is the terminating null, so the negation
        // expects true for the case at the limit and false for the others.
        EXPECT_EQ(result, !*c.failure) << c.name;
        if (*c.failure) {
            ASSERT_EQ(delegate.failures.size(), 1u) << c.name;
            EXPECT_NE(delegate.failures[0].find(c.failure), std::string::npos) << delegate.failures[0];
            EXPECT_NE(delegate.failures[0].find(c.name), std::string::npos) << delegate.failures[0];
            EXPECT_EQ(document->text(), "");
        }
        // Release and a drained loop give a late write its chance to happen before the type is
        // compared.
        document.reset();
        RunLoop::runPending();
        EXPECT_EQ(fs::symlink_status(path).type(), before) << c.name;
    }
    EXPECT_EQ(fs::file_size(dir / "big.sql"), TextDocumentLimits::maximumTextFileSize + 1);
}

TEST_F(CMTextDocumentTest, TextThatIsNotUTF8FailsToSaveAndLeavesTheFile) {
    testing::writeFile(dir / "q.sql", "select 1;");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "q.sql", delegate);
    // The byte 0xFF cannot occur in UTF-8, so encoding fails before the file is touched. The edit
    // stays unsaved rather than being dropped.
    document->postContentUpdated("select '\xFF';");
    EXPECT_FALSE(document->save());
    EXPECT_EQ(delegate.failures, (std::vector<std::string>{"Unable to encode text."}));
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_EQ(testing::readFile(dir / "q.sql"), "select 1;");
}

TEST_F(CMTextDocumentTest, StateChangesEnableOrDisableEditing) {
    testing::writeFile(dir / "s.sql", "");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "s.sql", delegate);
    // States are bit flags. A conflict or a saving error on its own sends no editing callback, but
    // a conflict combined with the disabled flag still sends "disable".
    struct Case {
        unsigned state;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {CMTextDocument::normal, {"enable"}},
        {CMTextDocument::editingDisabled, {"disable"}},
        {CMTextDocument::closed, {"disable"}},
        {CMTextDocument::inConflict, {}},
        {CMTextDocument::savingError, {}},
        {CMTextDocument::inConflict | CMTextDocument::editingDisabled, {"disable"}},
    };
    for (const auto& c : cases) {
        // The steps must stay in this order: clear, set, check that nothing has arrived yet, then
        // turn the loop and compare.
        delegate.calls.clear();
        document->setDocumentState(c.state);
        EXPECT_TRUE(delegate.calls.empty()) << "delivered on the main queue, not inline";
        RunLoop::runPending();
        EXPECT_EQ(delegate.calls, c.calls) << c.state;
    }
}

// A script the user may not write (mode 0444 in the user's own folder) opens with editing
// disabled, and neither an autosave, a save, closing nor dropping the document writes it; the
// text can still go to another file.
TEST_F(CMTextDocumentTest, AFileTheUserMayNotWriteOpensReadOnlyAndIsNeverWritten) {
    testing::writeFile(dir / "locked.sql", "SELECT 'mine';");
    ::chmod((dir / "locked.sql").c_str(), 0444);
    testing::writeFile(dir / "open.sql", "a");
    // Root ignores mode bits and could write a 0444 file, so the test means something only with
    // those privileges set aside; otherwise it is skipped.
    testing::WithoutFilePrivileges ordinary;
    if (!ordinary.active()) GTEST_SKIP() << "cannot set root's file capabilities aside";
    // The user owns the folder, so a save by rename could replace the locked file despite its
    // mode. Such a replacement has a new inode even when its bytes are equal, which comparing
    // content would miss.
    const auto inode = [&] {
        struct stat info {};
        ::stat((dir / "locked.sql").c_str(), &info);
        return info.st_ino;
    };
    const ino_t before = inode();
    RecordingDelegate delegate;
    auto document = CMTextDocument::make(dir / "locked.sql");
    document->setDelegate(&delegate);
    bool opened = false;
    document->open([&](bool success) { opened = success; });
    ASSERT_TRUE(opened);
    RunLoop::runPending();
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_TRUE(document->documentState() & CMTextDocument::editingDisabled);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"disable"});
    // Enabling editing as the machinery would leaves it disabled.
    document->setDocumentState(CMTextDocument::normal);
    RunLoop::runPending();
    EXPECT_TRUE(document->documentState() & CMTextDocument::editingDisabled);

    // An autosave due for both documents has run once the writable one is saved.
    RecordingDelegate otherDelegate;
    // The writable document serves as the clock: its saved state shows that the short delay has
    // passed. The locked one is edited first, so an autosave for it would have been due no later.
    auto other = openDocument(dir / "open.sql", otherDelegate);
    CMTextDocument::setAutosaveDelay(10ms);
    document->postContentUpdated("typed");
    other->postContentUpdated("ab");
    EXPECT_TRUE(RunLoop::runUntil([&] { return !other->hasUnsavedChanges(); }, cobblemere::testing::personWaitBound));
    RunLoop::runPending();
    CMTextDocument::setAutosaveDelay(1h);
    EXPECT_EQ(testing::readFile(dir / "open.sql"), "ab");
    EXPECT_TRUE(delegate.failures.empty()) << "no autosave was tried";

    EXPECT_FALSE(document->save());
    ASSERT_EQ(delegate.failures.size(), 1u);
    EXPECT_EQ(delegate.failures[0], "“locked.sql” is read-only: the changes were not written to it.");
    // The return value counts the documents that could not be saved. The tests where everything is
    // written expect 0.
    EXPECT_GT(TextDocumentRegistry::shared().saveAllDocuments(), 0u);
    // Starts as true so that the check fails unless the completion really ran and reported false.
    bool closed = true;
    document->close([&](bool success) { closed = success; });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(document->hasUnsavedChanges());
    CMTextDocumentFailure failure;
    EXPECT_TRUE(document->saveTo(dir / "copy.sql", failure)) << failure.description;
    EXPECT_EQ(testing::readFile(dir / "copy.sql"), "typed");
    // Another edit makes sure there is unsaved text when the last reference goes, which is the
    // moment a dropped document would write.
    document->postContentUpdated("typed again");
    document.reset();
    EXPECT_EQ(testing::readFile(dir / "locked.sql"), "SELECT 'mine';");
    EXPECT_EQ(inode(), before);
}

TEST_F(CMTextDocumentTest, EditsAreSavedAfterTheAutosaveDelayAndOnClose) {
    testing::writeFile(dir / "auto.sql", "a");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "auto.sql", delegate);
    // Two edits follow within one delay, and the file must end up with the later text, not the
    // first.
    CMTextDocument::setAutosaveDelay(30ms);
    document->postContentUpdated("ab");
    document->postContentUpdated("abc");
    EXPECT_TRUE(RunLoop::runUntil([&] { return !document->hasUnsavedChanges(); }, cobblemere::testing::personWaitBound));
    EXPECT_EQ(testing::readFile(dir / "auto.sql"), "abc");

    // Back to an hour, so that "abcd" can reach the disk through close() alone; the read before
    // the close proves that it was not there yet.
    CMTextDocument::setAutosaveDelay(1h);
    document->postContentUpdated("abcd");
    EXPECT_EQ(testing::readFile(dir / "auto.sql"), "abc");
    bool saved = false;
    document->close([&](bool success) { saved = success; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(testing::readFile(dir / "auto.sql"), "abcd");
}

// Nothing is registered by hand: an open document is found by the registry on its own, and both
// are written without waiting for their autosave.
TEST_F(CMTextDocumentTest, SavingAllDocumentsFlushesPendingEdits) {
    testing::writeFile(dir / "one.sql", "1");
    testing::writeFile(dir / "two.sql", "2");
    RecordingDelegate d1, d2;
    auto one = openDocument(dir / "one.sql", d1);
    auto two = openDocument(dir / "two.sql", d2);
    one->postContentUpdated("11");
    two->postContentUpdated("22");
    EXPECT_EQ(TextDocumentRegistry::shared().saveAllDocuments(), 0u);
    EXPECT_EQ(testing::readFile(dir / "one.sql"), "11");
    EXPECT_EQ(testing::readFile(dir / "two.sql"), "22");
}

// Covers the last chance to save, when the process ends while a document is open and its autosave
// has not fired.
TEST_F(CMTextDocumentTest, ExitingTheProcessWritesPendingEdits) {
    // The child runs the test binary afresh (with its own threads and folders); it finds the
    // parent's file through the environment.
    static const char* variable = "CM_TEXT_DOCUMENT_EXIT_FILE";
    // The variable is unset just in the parent, which creates the file and publishes its path. The
    // child inherits it, skips this block and so works on the parent's file instead of one in its
    // own new folder.
    if (!std::getenv(variable)) {
        testing::writeFile(dir / "exit.sql", "old");
        ::setenv(variable, (dir / "exit.sql").c_str(), 1);
    }
    const std::filesystem::path file = std::getenv(variable);
    // This style starts the binary again for the child instead of continuing in a fork, where
    // other threads of the parent would be gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto document = CMTextDocument::make(file);
            document->open();
            document->postContentUpdated("written at exit");
            static auto keep = document;  // still open when the process ends
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Read by the parent after the child has exited with code 0, so the text must have passed
    // through the disk.
    EXPECT_EQ(testing::readFile(file), "written at exit");
    ::unsetenv(variable);
}

TEST_F(CMTextDocumentTest, DroppedDocumentWritesItsPendingEdits) {
    testing::writeFile(dir / "drop.sql", "old");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "drop.sql", delegate);
    document->postContentUpdated("new");
    // Releases the only strong reference. Had the registry kept an owning one, the document would
    // live on, the file would still say "old" and the lookup below would not be empty.
    document.reset();
    EXPECT_EQ(testing::readFile(dir / "drop.sql"), "new");
    EXPECT_TRUE(TextDocumentRegistry::shared().documents(TextDocumentRegistry::keyForURL(dir / "drop.sql")).empty());
}

TEST_F(CMTextDocumentTest, OutsideChangeReloadsAnUneditedDocument) {
    testing::writeFile(dir / "watched.sql", "before");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "watched.sql", delegate);
    testing::writeFileElsewhere(dir / "watched.sql", "after, written elsewhere");
    // The change arrives through the file watcher, so the loop has to turn until the text changes;
    // the bound ends the wait if it does not.
    EXPECT_TRUE(RunLoop::runUntil([&] { return document->text() == "after, written elsewhere"; }, cobblemere::testing::personWaitBound));
    ASSERT_FALSE(delegate.calls.empty());
    // A reload from disk is announced like an edit from another document, as a realtime update,
    // and leaves nothing to save.
    EXPECT_EQ(delegate.calls.back(), "realtime:after, written elsewhere");
    EXPECT_FALSE(document->hasUnsavedChanges());
}

TEST_F(CMTextDocumentTest, OutsideChangeOfAnEditedDocumentIsAConflictAndIsNotOverwritten) {
    testing::writeFile(dir / "both.sql", "base");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "both.sql", delegate);
    // The unsaved edit is what makes the outside change a conflict; without it the document would
    // just reload.
    document->postContentUpdated("mine");
    testing::writeFileElsewhere(dir / "both.sql", "theirs");
    // The flag is masked out because the state can carry other bits at the same time.
    EXPECT_TRUE(RunLoop::runUntil([&] { return (document->documentState() & CMTextDocument::inConflict) != 0; }, cobblemere::testing::personWaitBound));
    EXPECT_EQ(document->text(), "mine");
    // Neither an explicit save nor a close may settle the conflict by overwriting, so the file
    // keeps "theirs" and the document keeps "mine".
    EXPECT_FALSE(document->save());
    document->close();
    EXPECT_EQ(testing::readFile(dir / "both.sql"), "theirs");
}

// Saving through the registry goes further than save(), which just refuses: the edit goes to a
// sibling file named "q (conflicted copy).sql". That counts as saved, so the result is 0 and no
// unsaved changes remain.
TEST_F(CMTextDocumentTest, QuittingKeepsBothSidesOfAChangeMadeElsewhereAndSavesTheRest) {
    testing::writeFile(dir / "q.sql", "base");
    testing::writeFile(dir / "plain.sql", "base");
    RecordingDelegate delegate, other;
    auto conflicted = openDocument(dir / "q.sql", delegate);
    auto plain = openDocument(dir / "plain.sql", other);
    conflicted->postContentUpdated("mine");
    plain->postContentUpdated("saved");
    // The loop does not turn between this write and the save, so the save itself has to notice
    // that the file on disk has changed.
    testing::writeFileElsewhere(dir / "q.sql", "theirs");  // before the watcher has told the document
    EXPECT_EQ(TextDocumentRegistry::shared().saveAllDocuments(), 0u);
    EXPECT_EQ(testing::readFile(dir / "q.sql"), "theirs");
    EXPECT_EQ(testing::readFile(dir / "q (conflicted copy).sql"), "mine");
    EXPECT_EQ(testing::readFile(dir / "plain.sql"), "saved");
    EXPECT_FALSE(conflicted->hasUnsavedChanges());
}

TEST_F(CMTextDocumentTest, OwnSaveIsNotTakenForAnOutsideChange) {
    testing::writeFile(dir / "own.sql", "x");
    RecordingDelegate delegate;
    auto document = openDocument(dir / "own.sql", delegate);
    document->postContentUpdated("xy");
    ASSERT_TRUE(document->save());
    // Editing again before the folder events are handled is the critical case: if the document's
    // own write were taken for someone else's, the unsaved "xyz" would turn it into a conflict.
    document->postContentUpdated("xyz");
    ASSERT_TRUE(testing::drainFolderEvents(dir));
    EXPECT_EQ(document->documentState(), CMTextDocument::normal);
    EXPECT_EQ(document->text(), "xyz");
}

}  // namespace
}  // namespace cobblemere
