// While a script of many statements runs on a database, and after it, the window still hears of
// what another program does to the database, its companions and its folder, as it does when no
// script runs; the run's own writes reach the folder's watchers as its own.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "ShellCommand.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "database/CMLocalDatabase.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"
#include "query/ScriptFileRun.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Kind = FolderEvent::Kind;

// A screen showing one file: counts what it is told.
struct Heard : FilePresenter {
    explicit Heard(fs::path url) : url(std::move(url)) {}
    fs::path presentedItemURL() const override { return url; }
    void presentedItemDidChange() override { ++changed; }
    void accommodatePresentedItemDeletion() override { ++deleted; }
    const fs::path url;
    std::atomic<int> changed{0};
    std::atomic<int> deleted{0};
};

// The folder's changes as a folder list hears of them.
struct FolderHeard {
    std::mutex mutex;
    std::vector<FolderEvent> events;
    FolderWatch watch;
    explicit FolderHeard(const fs::path& folder) {
        watch = FolderWatcher::shared().watch(folder, [this](const FolderEvent& event) {
            if (event.name == ".drain-marker") return;
            std::lock_guard lock(mutex);
            events.push_back(event);
        });
    }
    std::vector<FolderEvent> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
};

struct Operation {
    const char* what;
    std::string command;  // run by /bin/sh in the database's folder
    // What the window must have heard of it.
    std::function<bool(const Heard& db, const Heard& journal, const Heard& wal,
                       const std::vector<FolderEvent>& outside)>
        heard;
};

bool hasOutside(const std::vector<FolderEvent>& events, Kind kind, const std::string& name) {
    for (const auto& e : events)
        if (e.kind == kind && e.name == name) return true;
    return false;
}

std::vector<Operation> operations() {
    return {
        {"the sqlite3 shell writes the database", "sqlite3 -cmd '.timeout 20000' w.db 'INSERT INTO other VALUES (1);'",
         [](const Heard& db, const Heard&, const Heard&, const auto&) { return db.changed > 0; }},
        {"another program writes and removes the -journal", "printf x > w.db-journal && rm -f w.db-journal",
         [](const Heard&, const Heard& journal, const Heard&, const auto& outside) {
             return journal.deleted > 0 && hasOutside(outside, Kind::created, "w.db-journal");
         }},
        {"another program writes the -wal", "printf x > w.db-wal",
         [](const Heard&, const Heard&, const Heard& wal, const auto& outside) {
             return wal.changed > 0 && hasOutside(outside, Kind::created, "w.db-wal");
         }},
        {"another program removes the -wal", "rm w.db-wal",
         [](const Heard&, const Heard&, const Heard& wal, const auto&) { return wal.deleted > 0; }},
        {"a file is added to the folder", "printf x > note.txt",
         [](const Heard&, const Heard&, const Heard&, const auto& outside) {
             return hasOutside(outside, Kind::created, "note.txt");
         }},
        {"a file is removed from the folder", "rm note.txt",
         [](const Heard&, const Heard&, const Heard&, const auto& outside) {
             return hasOutside(outside, Kind::deleted, "note.txt");
         }},
        {"another program replaces the database", "cp w.db replacement && mv replacement w.db",
         [](const Heard& db, const Heard&, const Heard&, const auto& outside) {
             return db.changed > 0 && hasOutside(outside, Kind::movedIn, "w.db");
         }},
        {"another program removes the database", "rm w.db",
         [](const Heard& db, const Heard&, const Heard&, const auto& outside) {
             return db.deleted > 0 && hasOutside(outside, Kind::deleted, "w.db");
         }},
    };
}

TEST(ScriptRunWatching, AnotherProgramsChangesAreHeardWhileAScriptRunsAndAfter) {
    const fs::path dir = testing::makeTempDir("scriptwatch");
    const fs::path db = dir / "w.db";
    ASSERT_EQ(testing::sqlite3Output(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n); CREATE TABLE other(x);"), "");
    fs::copy_file(db, dir / "saved");
    const fs::path script = dir / "many.sql";
    constexpr int kStatements = 3000;
    {
        std::ofstream out(script);
        for (int i = 1; i <= kStatements; ++i) {
            if (i % 10 == 0)
                out << "UPDATE t SET n = n + 1 WHERE id = " << i / 2 << ";\n";
            else
                out << "INSERT INTO t(id, n) VALUES (" << i << ", " << i << ");\n";
        }
    }
    // The database as the window has it open: its own presenters and a screen's.
    CMLocalDatabase database(db);
    auto dbHeard = std::make_shared<Heard>(db);
    auto journalHeard = std::make_shared<Heard>(fs::path(db.string() + "-journal"));
    auto walHeard = std::make_shared<Heard>(fs::path(db.string() + "-wal"));
    for (const auto& presenter : {dbHeard, journalHeard, walHeard})
        PresenterRegistry::shared().addFilePresenter(presenter);
    FolderHeard folder(dir);
    ASSERT_TRUE(testing::drainFolderEvents(dir));
    folder.take();

    const auto ops = operations();
    int misses = 0;
    int ownTakenForOutside = 0;
    int ownEvents = 0;
    // The run's events between two operations: its own writes only.
    auto countOwn = [&] {
        for (const auto& e : folder.take()) {
            if (e.ownWrite)
                ++ownEvents;
            else if (e.name.rfind("w.db", 0) == 0)
                ++ownTakenForOutside;
        }
    };
    auto perform = [&](const Operation& op, const char* when) {
        countOwn();
        for (const auto& heard : {dbHeard, journalHeard, walHeard}) {
            heard->changed = 0;
            heard->deleted = 0;
        }
        const auto done = testing::runCommand("cd " + testing::shellQuoted(dir.string()) + " && " + op.command);
        EXPECT_EQ(done.status, 0) << op.what << ": " << done.output;
        std::vector<FolderEvent> outside;
        const bool heard = testing::waitFor(
            [&] {
                for (auto& e : folder.take())
                    if (!e.ownWrite) outside.push_back(std::move(e));
                return op.heard(*dbHeard, *journalHeard, *walHeard, outside);
            });
        EXPECT_TRUE(heard) << op.what << " " << when;
        if (!heard) ++misses;
        std::printf("heard %s %s: %s\n", when, op.what, heard ? "yes" : "no");
        ASSERT_TRUE(testing::drainFolderEvents(dir));
        folder.take();  // the rest of what the operation made
    };

    // The run waits at its progress reports, between two statements, while the test thread does
    // one operation and waits for the window to hear of it.
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t requested = 0;
    std::size_t performed = 0;
    bool abandoned = false;
    std::atomic<bool> ended{false};
    std::atomic<std::uint64_t> reached{0};  // statements the run has told
    ScriptFileRunOutcome outcome;
    std::thread run([&] {
        outcome = runScriptFile(database, script, "PRAGMA foreign_keys = ON;", [&](const ScriptFileRunProgress& p) {
            reached = p.statements;
            if (p.statements < 2) return;
            std::unique_lock lock(mutex);
            if (abandoned || requested >= ops.size()) return;
            ++requested;
            changed.wait(lock, [&] { return performed == requested || abandoned; });
        });
        ended = true;
    });
    while (true) {
        std::size_t next = 0;
        // Waits for the run to ask for an operation or to end, as long as its count rises: a
        // starved machine runs the script slowly, and a run that counts past the script's
        // statements (and the prefix's one) never ends.
        bool more = false;
        for (std::uint64_t seen = reached; seen <= kStatements + 1; seen = reached) {
            const bool happened = testing::waitFor(
                [&] {
                    std::lock_guard lock(mutex);
                    next = performed;
                    if (requested > performed || ended) return more = true;
                    return reached != seen;
                },
                testing::slowMachineBound);
            if (!happened || more) break;
        }
        if (!more) {
            ADD_FAILURE() << (reached > kStatements + 1 ? "the run counted past the script's statements, at "
                                                         : "the run neither asked for an operation nor ended, at ")
                          << reached << " statements";
            std::lock_guard lock(mutex);
            abandoned = true;
            changed.notify_all();
            break;
        }
        {
            std::lock_guard lock(mutex);
            if (requested == performed) break;  // the run has ended
        }
        perform(ops[next], "during the run:");
        {
            std::lock_guard lock(mutex);
            ++performed;
        }
        changed.notify_all();
    }
    run.join();
    EXPECT_EQ(performed, ops.size()) << "the script ended before every operation was done";
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.progress.statements, kStatements + 1u) << "the prefix and every statement of the script";
    ASSERT_TRUE(testing::drainFolderEvents(dir));
    countOwn();

    // After the run: the same operations on the database put back.
    fs::copy_file(dir / "saved", db);
    ASSERT_TRUE(testing::drainFolderEvents(dir));
    folder.take();
    for (const auto& op : ops) perform(op, "after the run:");

    EXPECT_EQ(misses, 0);
    EXPECT_EQ(ownTakenForOutside, 0) << "the run's own writes were taken for another program's";
    EXPECT_GT(ownEvents, 0) << "the run's own writes were not told as its own";
    std::printf("own events %d, own taken for outside %d\n", ownEvents, ownTakenForOutside);
    for (const auto& presenter : {dbHeard, journalHeard, walHeard})
        PresenterRegistry::shared().removeFilePresenter(presenter.get());
}

}  // namespace
}  // namespace cobblemere
