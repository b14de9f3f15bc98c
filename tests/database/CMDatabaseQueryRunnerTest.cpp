/*
 * Checks that a query runner executes scripts off to the side and delivers results or an error to
 * a completion on the main queue. Each test starts runs, then spins the run loop until the
 * completions have fired, because nothing arrives while the test thread merely blocks. A run has
 * its own connection, even when several overlap on one runner, and the runner's connection field
 * is null again once they finish.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "database/CMDatabaseQueryRunner.h"
#include "database/CMLocalDatabase.h"
#include "database/CMMemoryDatabase.h"
#include "database/SQLiteLocalDatabase.h"
#include "platform/DispatchQueue.h"
#include "Wait.h"

namespace cobblemere {
namespace {

using namespace std::chrono_literals;

// Collects what one completion delivered. The callback keeps a pointer to this object, so the
// object must stay at the same address and outlive the run.
struct Outcome {
    bool called = false;
    bool onMain = false;
    std::optional<CMDatabaseProtocol::Results> results;
    std::optional<SQLiteError> error;

    CMDatabaseQueryRunner::Completion completion() {
        return [this](auto results, auto error) {
            called = true;
            // Recorded inside the callback, since the queue it runs on cannot be determined
            // afterwards.
            onMain = DispatchQueue::main().isCurrent();
            this->results = std::move(results);
            this->error = std::move(error);
        };
    }
};

TEST(CMDatabaseQueryRunnerTest, BackToBackRunsEachGetTheirOwnResults) {
    auto runner = CMDatabaseQueryRunner::create(std::make_shared<CMMemoryDatabase>());
    Outcome first, second;
    runner->run("SELECT 1; SELECT 2", first.completion());
    // Started without waiting for the first run, so mixed-up results would show as a wrong count
    // or a wrong value.
    runner->run("SELECT 'b'", second.completion());
    ASSERT_TRUE(RunLoop::runUntil([&] { return first.called && second.called; }, cobblemere::testing::personWaitBound));
    EXPECT_TRUE(first.onMain);
    ASSERT_TRUE(first.results);
    EXPECT_EQ(first.results->size(), 2u);
    EXPECT_EQ(second.results->at(0)->typedData->at(0).at(0).textValue(), "b");
    EXPECT_FALSE(first.error);
    EXPECT_EQ(runner->db(), nullptr);  // idle again
}

TEST(CMDatabaseQueryRunnerTest, OpenFailureArrivesAsError) {
    auto dir = testing::makeTempDir();
    auto runner = CMDatabaseQueryRunner::create(std::make_shared<CMLocalDatabase>(dir / "missing.db"));
    Outcome outcome;
    runner->run("SELECT 1", outcome.completion());
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.called; }, cobblemere::testing::personWaitBound));
    EXPECT_FALSE(outcome.results);
    // A file that cannot be opened still completes the run, with the error set and the results
    // absent, so a caller waiting on the completion is not left hanging.
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, SQLITE_CANTOPEN);
}

int fakeCSVRegistration(sqlite3*, const SQLite3Lib&) { return SQLITE_OK; }

TEST(CMDatabaseQueryRunnerTest, CSVModuleIsRegisteredOnlyWhenEnabled) {
    // Stands in for the import code's registration; the no-such-module path is the real one.
    static int registrations = 0;
    setCSVModuleRegistration([](sqlite3* db, const SQLite3Lib& lib) {
        ++registrations;
        return fakeCSVRegistration(db, lib);
    });
    auto runner = CMDatabaseQueryRunner::create(std::make_shared<CMMemoryDatabase>());
    Outcome off;
    runner->run("CREATE VIRTUAL TABLE c USING cobblemere_csv(data='a')", off.completion());
    ASSERT_TRUE(RunLoop::runUntil([&] { return off.called; }, cobblemere::testing::personWaitBound));
    ASSERT_TRUE(off.error);
    EXPECT_NE(off.error->errorDescription.find("no such module"), std::string::npos);
    EXPECT_EQ(registrations, 0);

    // The switch is flipped on the existing runner and applies to its next run, which registers
    // the module once even though the query does not use it.
    runner->setEnableCMCSVModule(true);
    Outcome on;
    runner->run("SELECT 1", on.completion());
    ASSERT_TRUE(RunLoop::runUntil([&] { return on.called; }, cobblemere::testing::personWaitBound));
    EXPECT_EQ(registrations, 1);
    // The hook is set for the whole process, not per runner, so it is cleared before other tests
    // run.
    setCSVModuleRegistration(nullptr);
}

TEST(CMDatabaseQueryRunnerTest, ReleasedRunnerRunsNothing) {
    DispatchQueue queue("held");
    std::mutex gate;
    gate.lock();
    queue.async([&] { std::lock_guard hold(gate); });  // keeps the queue busy
    Outcome outcome;
    auto runner = CMDatabaseQueryRunner::create(std::make_shared<CMMemoryDatabase>());
    // The order matters here: the run is queued behind the held task, the runner is released, and
    // only then is the gate opened. By the time the run gets its turn its runner no longer exists.
    runner->runOnQueue("SELECT 1", queue, SQLite3LibSystem, outcome.completion());
    runner.reset();
    gate.unlock();
    ASSERT_TRUE(RunLoop::runUntil([&] { return outcome.called; }, cobblemere::testing::personWaitBound));
    // The completion is still called, but with neither results nor error, which tells a dropped
    // run apart from an empty or failed one.
    EXPECT_FALSE(outcome.results);
    EXPECT_FALSE(outcome.error);
}

TEST(CMDatabaseQueryRunnerTest, OverlappingRunsNeverTouchEachOthersConnection) {
    // Many concurrent runs on one runner: each run sets and clears the shared connection field
    // while others use theirs. Under the sanitizers this shows any unguarded access.
    auto runner = CMDatabaseQueryRunner::create(std::make_shared<CMMemoryDatabase>());
    constexpr int kRuns = 16;
    // Sized once up front, because the completions point at the elements and growing the vector
    // would move them.
    std::vector<Outcome> outcomes(kRuns);
    for (auto& outcome : outcomes) {
        runner->run(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT sum(i) FROM n",
            outcome.completion());
    }
    ASSERT_TRUE(RunLoop::runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.called; }); }, 20s));
    for (auto& outcome : outcomes) {
        ASSERT_FALSE(outcome.error) << outcome.error->errorDescription;
        // The sum of 1 to 2000 is 2000 * 2001 / 2 = 2001000. The recursion gives each run enough
        // work to overlap with others.
        EXPECT_EQ(outcome.results->at(0)->typedData->at(0).at(0).textValue(), "2001000");
    }
    EXPECT_EQ(runner->db(), nullptr);
}

}  // namespace
}  // namespace cobblemere
