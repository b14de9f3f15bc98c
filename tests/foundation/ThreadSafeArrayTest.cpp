/*
 * Checks that an array shared between threads shows a thread its own earlier changes, and that it
 * keeps every element while eight threads append and read at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ThreadSafeArray.h"

namespace cobblemere {
namespace {

TEST(ThreadSafeArray, ReadsAfterChangesFromTheSameThreadSeeThem) {
    ThreadSafeArray<std::string> array;
    EXPECT_EQ(array.count(), 0u);
    array.append("a");
    array.append("b");
    array.append("c");
    EXPECT_EQ(array.count(), 3u);
    EXPECT_EQ(array.elements(), (std::vector<std::string>{"a", "b", "c"}));
    array.removeAll();
    EXPECT_EQ(array.count(), 0u);
}

TEST(ThreadSafeArray, ConcurrentAppendsAndReadsLoseNothing) {
    ThreadSafeArray<int> array;
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Each worker appends its own range, t * 2000 to t * 2000 + 1999, so all 16000
                // values differ: a lost append shows in the size, and a value stored twice in
                // place of another shows in the set.
                array.append(t * perThread + i);
                if (i % 100 == 0) (void)array.elements();  // readers alongside writers
            }
        });
    }
    for (auto& w : workers) w.join();
    const std::vector<int> all = array.elements();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
}

}  // namespace
}  // namespace cobblemere
