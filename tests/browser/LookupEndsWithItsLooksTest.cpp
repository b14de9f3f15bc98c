// A lookup returns as soon as the looks it waits for have ended, whoever made them: it does not
// sleep on until its budget runs out.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "browser/FileBookmark.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct EndCase {
    const char* name;
    int paths;          // looked up by the lookup judged
    bool details;       // it wants details too
    bool othersLookup;  // its paths are queued first by another lookup, between two slow looks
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
    FileBookmark::setStatusCallForTesting([&](const std::string& path, bool followLinks, struct stat& info) {
        const auto pause = path == slow.string()        ? std::chrono::milliseconds(300)
                           : path == slowAfter.string() ? std::chrono::milliseconds(700)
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
    if (c.othersLookup) {
        // Another lookup queues a slow look, this one's paths and another slow look, on one drive:
        // it waits on past the end of this one's.
        std::vector<fs::path> theirs{slow};
        theirs.insert(theirs.end(), paths.begin(), paths.end());
        theirs.push_back(slowAfter);
        other = std::async(std::launch::async, [theirs, options] { return FileBookmark::lookUpPaths(theirs, options); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the slow look runs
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
                         ::testing::Values(EndCase{"itsOwnLooks", 30, false, false},
                                           EndCase{"itsOwnLooksWithDetails", 30, true, false},
                                           EndCase{"aLookAnotherLookupQueued", 1, false, true},
                                           EndCase{"looksAnotherLookupQueuedWithDetails", 8, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cobblemere
