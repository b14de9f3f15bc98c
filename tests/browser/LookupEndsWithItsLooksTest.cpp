// A lookup returns as soon as the looks it waits for have ended, whoever made them, or it has
// stopped waiting for them: it does not sleep on until its budget runs out.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "Wait.h"
#include "browser/FileBookmark.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What another lookup does first.
enum class Other {
    none,
    queuesAhead,  // queues the judged lookup's paths between two slow looks on one drive
    isLooking,    // is looking at the judged lookup's one path, which takes a while, then at a slow
                  // one; the judged lookup takes answers since before it began, so it waits for
                  // that look
};

struct EndCase {
    const char* name;
    int paths;     // looked up by the lookup judged
    bool details;  // it wants details too
    Other other;
};

class LookupEndsWithItsLooks : public ::testing::TestWithParam<EndCase> {
protected:
    void TearDown() override { FileBookmark::setStatusCallForTesting({}); }
};

TEST_P(LookupEndsWithItsLooks, ItReturnsOnceTheLastOneHasEnded) {
    const EndCase& c = GetParam();
    const fs::path dir = testing::makeTempDir("lookup-ends");
    std::vector<fs::path> paths;
    for (int i = 0; i < c.paths; ++i) {
        paths.push_back(dir / ("f" + std::to_string(i % 5)) / ("d" + std::to_string(i) + ".db"));
        testing::writeFile(paths.back());
    }
    const fs::path slow = dir / "slow.db", slowAfter = dir / "slow-after.db";
    testing::writeFile(slow);
    testing::writeFile(slowAfter);
    // Each look takes a moment (the slow ones longer, yet within the patience); the end of the
    // last look at the lookup's own paths is noted.
    std::mutex mutex;
    Clock::time_point lastEnded{};
    std::set<std::string> begun;  // paths whose look has begun
    const auto hasBegun = [&](const fs::path& path) {
        std::lock_guard lock(mutex);
        return begun.count(path.string()) > 0;
    };
    FileBookmark::setStatusCallForTesting([&](const std::string& path, bool followLinks, struct stat& info) {
        {
            std::lock_guard lock(mutex);
            begun.insert(path);
        }
        const auto pause = path == slow.string()        ? std::chrono::milliseconds(300)
                           : path == slowAfter.string() ? std::chrono::milliseconds(700)
                           : c.other == Other::isLooking ? std::chrono::milliseconds(400)
                                                         : std::chrono::milliseconds(2);
        std::this_thread::sleep_for(pause);
        const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
        std::lock_guard lock(mutex);
        if (path != slow.string() && path != slowAfter.string()) lastEnded = std::max(lastEnded, Clock::now());
        return result == 0 ? 0 : errno;
    });
    FileBookmark::Options options;
    options.details = c.details;
    options.background = false;
    std::future<std::vector<FileBookmark::Lookup>> other;
    if (c.other == Other::isLooking) {
        options.answersSince = Clock::now();
        std::vector<fs::path> theirs = paths;
        theirs.push_back(slowAfter);
        other = std::async(std::launch::async, [theirs, options] { return FileBookmark::lookUpPaths(theirs, options); });
        ASSERT_TRUE(testing::waitFor([&] { return hasBegun(paths.front()); }));  // its look runs
    } else if (c.other == Other::queuesAhead) {
        // Another lookup queues a slow look, this one's paths and another slow look, on one drive:
        // it waits on past the end of this one's.
        std::vector<fs::path> theirs{slow};
        theirs.insert(theirs.end(), paths.begin(), paths.end());
        theirs.push_back(slowAfter);
        other = std::async(std::launch::async, [theirs, options] { return FileBookmark::lookUpPaths(theirs, options); });
        ASSERT_TRUE(testing::waitFor([&] { return hasBegun(slow); }));  // the slow look runs, the rest queued
    }
    const auto looks = FileBookmark::lookUpPaths(paths, options);
    const auto returned = Clock::now();
    if (other.valid()) other.get();

    for (std::size_t i = 0; i < looks.size(); ++i) {
        EXPECT_TRUE(looks[i].answered) << paths[i];
        EXPECT_EQ(looks[i].whereabouts, FileBookmark::Whereabouts::found) << paths[i];
        EXPECT_EQ(looks[i].detailsKnown, c.details) << paths[i];
    }
    std::lock_guard lock(mutex);
    // Half the budget: ample for a loaded machine to hand the last answer over, far short of
    // the budget a lookup that missed the end would sleep through.
    EXPECT_LT(returned - lastEnded, FileBookmark::lookUpBudget / 2)
        << "the lookup slept on after its last look ended";
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupEndsWithItsLooks,
                         ::testing::Values(EndCase{"itsOwnLooks", 30, false, Other::none},
                                           EndCase{"itsOwnLooksWithDetails", 30, true, Other::none},
                                           EndCase{"aLookAnotherLookupQueued", 1, false, Other::queuesAhead},
                                           EndCase{"looksAnotherLookupQueuedWithDetails", 8, true, Other::queuesAhead},
                                           EndCase{"aLookAnotherLookupMakes", 1, false, Other::isLooking},
                                           EndCase{"aLookAnotherLookupMakesWithDetails", 1, true, Other::isLooking}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lookup waiting for a look another lookup queued behind one that has run past its patience
// (begun before this lookup, the other gone without having the rest made side by side) stops
// waiting for it once its own looks have ended, as it would at any change.
TEST(LookupEndsWithItsLooksBehindAStall, ItReturnsOnceItsOwnHaveEnded) {
    const fs::path dir = testing::makeTempDir("lookup-stall");
    for (const char* name : {"a1", "a2", "stuck", "x", "y"}) testing::writeFile(dir / name);
    struct Seen {
        std::mutex mutex;
        Clock::time_point yEnded{};
        int ended = 0;
    };
    auto seen = std::make_shared<Seen>();
    const std::string stuck = (dir / "stuck").string(), y = (dir / "y").string();
    FileBookmark::setStatusCallForTesting([seen, dir, stuck, y](const std::string& path, bool followLinks,
                                                                struct stat& info) {
        const auto pause = path == stuck ? std::chrono::milliseconds(3500)
                           : path == y   ? std::chrono::milliseconds(200)
                           : path == (dir / "x").string() ? std::chrono::milliseconds(0)
                                                          : std::chrono::milliseconds(600);
        std::this_thread::sleep_for(pause);
        const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
        std::lock_guard lock(seen->mutex);
        if (path == y) seen->yEnded = Clock::now();
        ++seen->ended;
        return result == 0 ? 0 : errno;
    });
    // The first lookup gives the stuck look (begun past its budget) and x up at its hard end; both
    // go on in the background.
    const auto begun = Clock::now();
    auto first = std::async(std::launch::async, [dir] {
        return FileBookmark::lookUpPaths({dir / "a1", dir / "a2", dir / "stuck", dir / "x"});
    });
    // Between the first lookup's hard end (2 s) and the stuck look's running over (about 2.2 s):
    // a moment of the scenario, not a wait for an outcome. Started later, this lookup would find
    // x's group stalled at once and the case would pass without testing anything, never fail.
    std::this_thread::sleep_until(begun + std::chrono::milliseconds(2100));
    const auto looks = FileBookmark::lookUpPaths({dir / "x", dir / "y"});
    const auto returned = Clock::now();
    first.get();

    EXPECT_FALSE(looks[0].answered) << "x, behind the stuck look";
    EXPECT_TRUE(looks[1].answered) << "its own look";
    {
        std::lock_guard lock(seen->mutex);
        EXPECT_LT(returned - seen->yEnded, FileBookmark::lookUpBudget / 2)
            << "the lookup slept on after its own look ended";
    }
    // Every look (a1, a2, the stuck one, x, y) has ended before the next test.
    EXPECT_TRUE(testing::waitFor([seen] {
        std::lock_guard lock(seen->mutex);
        return seen->ended == 5;
    }));
    FileBookmark::setStatusCallForTesting({});
}

}  // namespace
}  // namespace cobblemere
