/*
 * Checks how a folder watcher sees writes to a database: a transaction made through a connection
 * of this program must arrive as a single event marked as its own, and a write by the sqlite3
 * shell as events not so marked. A collector subscribes to the database's folder and stores
 * matching events under a mutex, and the test empties it between phases. Each phase first drains
 * the watcher, so that no late event is counted in the next one. The sequence runs once per
 * journal mode, because the file that changes differs.
 */
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "ShellCommand.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "database/CMLocalDatabase.h"
#include "database/SQLiteLocalDatabase.h"
#include "platform/FolderWatcher.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Kind = FolderEvent::Kind;

// The shared watcher's events about one database's files.
struct DatabaseEvents {
    std::mutex mutex;
    std::vector<FolderEvent> events;
    // Declared last, so it is destroyed before the list and the mutex that its callback reaches
    // through the captured this.
    FolderWatch watch;

    explicit DatabaseEvents(const fs::path& db) {
        const std::string name = db.filename().string();
        watch = FolderWatcher::shared().watch(db.parent_path(), [this, name](const FolderEvent& event) {
            // A prefix match, so for "t.db" the side files "t.db-wal" and "t.db-journal" are kept
            // too, while other names in the folder are dropped.
            if (event.name.compare(0, name.size(), name) != 0) return;
            std::lock_guard lock(mutex);
            events.push_back(event);
        });
    }
    std::vector<FolderEvent> take() {
        std::lock_guard lock(mutex);
        // Leaves an empty list behind, so the next call returns just what arrived since this one.
        return std::exchange(events, {});
    }
};

// Waits for every event made so far, without writing beside the database.
void waitForEarlierEvents() { ASSERT_TRUE(testing::drainFolderEvents()); }

TEST(SQLiteOwnWriteVFSTest, OwnTransactionsReachWatchersOnceAsOwnAndTheShellsAsOutside) {
    using Mode = CMLocalDatabase::JournalMode;
    struct Case {
        Mode mode;
        std::vector<std::pair<Kind, std::string>> ownEvents;  // of the transaction below
    } cases[] = {
        {Mode::delete_, {{Kind::modified, "t.db"}}},
        {Mode::wal, {{Kind::modified, "t.db-wal"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CMLocalDatabase::rawValue(c.mode));
        const auto db = testing::makeTempDir("own") / "t.db";
        std::optional<SQLiteError> error;
        CMLocalDatabase::createNewDatabase(db, c.mode, nullptr, error);
        ASSERT_FALSE(error);
        SQLiteLocalDatabase connection(db);
        ASSERT_FALSE(connection.open());
        connection.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);");
        DatabaseEvents watched(db);
        // Creating the file and the table made events as well; they are drained and thrown away so
        // that the counts below cover one transaction.
        waitForEarlierEvents();
        watched.take();

        // A thousand rows in one transaction: one event, told as ours.
        auto results = connection.execute(
            "BEGIN; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) "
            "INSERT INTO t SELECT i, 'row ' || i FROM c; UPDATE t SET v = upper(v); COMMIT;");
        ASSERT_FALSE(results.empty());
        ASSERT_FALSE(results.back()->error) << results.back()->error->description();
        waitForEarlierEvents();
        auto events = watched.take();
        // The rollback journal and the other side files pass the name filter, so an event about
        // one of them would break this count. It must hold before the loop, which indexes the
        // expected list by the same position.
        ASSERT_EQ(events.size(), c.ownEvents.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_TRUE(events[i].ownWrite);
            EXPECT_EQ(events[i].kind, c.ownEvents[i].first);
            EXPECT_EQ(events[i].name, c.ownEvents[i].second);
        }

        // The sqlite3 shell's write to the same file is an outside change.
        ASSERT_EQ(testing::sqlite3Output(db, "UPDATE t SET v = 'shell' WHERE id = 1;"), "");
        EXPECT_TRUE(testing::waitFor([&] {
            std::lock_guard lock(watched.mutex);
            for (const auto& e : watched.events)
                if (!e.ownWrite) return true;
            return false;
        }));
        // The wait ends at the first outside event; the drain brings in the rest, so that the
        // whole batch is checked.
        waitForEarlierEvents();
        for (const auto& e : watched.take()) EXPECT_FALSE(e.ownWrite) << e.name;
        auto read = connection.execute("SELECT v FROM t WHERE id = 1;");
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front()->typedData->at(0).at(0).textValue(), "shell");
    }
}

}  // namespace
}  // namespace cobblemere
