/*
 * Checks the order in which sortStatisticsItems and sortTableStatisticsItems return their items
 * for a key and a direction. Small builders make the items, the sorted result is reduced to its
 * names, and those are compared with an expected list. The cases cover ties, failed tables, letter
 * case and an unknown key.
 */
#include <gtest/gtest.h>

#include "workspace/StatisticsSort.h"

namespace cobblemere {
namespace {

// The defaults let a test give only the fields its sort key depends on.
StatisticsItem table(std::string name, std::int64_t records, std::uint64_t size = 0, bool failed = false) {
    StatisticsItem item;
    item.tableName = std::move(name);
    item.records = records;
    item.size = size;
    item.errorOccurred = failed;
    return item;
}

// The first and last fields are the same in every object, so they cannot decide an order.
TableStatisticsItem object(std::string name, std::string type, std::uint64_t size) {
    return TableStatisticsItem{"t", std::move(name), std::move(type), size, 1};
}

// Keeps the items' order, since that order is what the tests compare. The callable picks the name,
// so one template serves both item types.
template <typename Item, typename Name>
std::vector<std::string> names(const std::vector<Item>& items, Name name) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(name(item));
    return out;
}

std::vector<std::string> tableNames(const std::vector<StatisticsItem>& items) {
    return names(items, [](const StatisticsItem& i) { return i.tableName; });
}
std::vector<std::string> objectNames(const std::vector<TableStatisticsItem>& items) {
    return names(items, [](const TableStatisticsItem& i) { return i.name; });
}

TEST(StatisticsSortTest, StatisticsItemsByEveryKeyAndDirection) {
    // b, a and c hold 10, 10 and 5 rows; v is a virtual table that could not be counted.
    const std::vector<StatisticsItem> items{table("b", 10, 300), table("v", 0, 0, true), table("a", 10, 300),
                                            table("c", 5, 900)};
    struct Case {
        std::string key;
        bool ascending;
        std::vector<std::string> expected;
    };
    // By size descending, c (900) leads, a and b tie at 300 and go by name, and the failed v is
    // last. Under the name key failure plays no part: v comes last when ascending. An unknown key
    // leaves the input order b, v, a, c.
    const std::vector<Case> cases{
        // Equal counts sort by name ascending in both directions; failed tables are the smallest.
        {"records", false, {"a", "b", "c", "v"}}, {"records", true, {"v", "c", "a", "b"}},
        {"size", false, {"c", "a", "b", "v"}},    {"size", true, {"v", "a", "b", "c"}},
        {"name", true, {"a", "b", "c", "v"}},     {"name", false, {"v", "c", "b", "a"}},
        {"unknown", true, {"b", "v", "a", "c"}},
    };
    // The input is const, so each case starts from the same order, which the unknown key's
    // expected list depends on.
    for (const Case& c : cases) {
        EXPECT_EQ(tableNames(sortStatisticsItems(items, c.key, c.ascending)), c.expected)
            << c.key << (c.ascending ? " ascending" : " descending");
    }
}

TEST(StatisticsSortTest, NamesIgnoreCaseAndEqualNamesKeepTheirOrder) {
    // "apple" and "APPLE" compare the same without regard to case: the sort is stable.
    std::vector<StatisticsItem> items{table("beta", 1), table("APPLE", 2), table("Alpha", 3), table("apple", 4)};
    auto up = sortStatisticsItems(items, "name", true);
    EXPECT_EQ(tableNames(up), (std::vector<std::string>{"Alpha", "APPLE", "apple", "beta"}));
    // APPLE still precedes apple, as in the input. Reversing the ascending result would swap them,
    // so descending has to be a stable sort of its own.
    auto down = sortStatisticsItems(items, "name", false);
    EXPECT_EQ(tableNames(down), (std::vector<std::string>{"beta", "APPLE", "apple", "Alpha"}));

    // Ties of records break in plain (case-sensitive) order: upper case before lower case.
    std::vector<StatisticsItem> ties{table("b", 1), table("B", 1), table("a", 1)};
    // All counts are 1, so only the names decide: B is 66, a is 97 and b is 98 in ASCII. The
    // descending flag does not turn the tie-break round.
    EXPECT_EQ(tableNames(sortStatisticsItems(ties, "records", false)), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(StatisticsSortTest, TableStatisticsItemsByEveryKeyAndDirection) {
    // T_c has a capital so that plain order and order without case put it in different places.
    const std::vector<TableStatisticsItem> objects{object("t", "table", 300), object("t_b", "index", 100),
                                                   object("t_a", "index", 100), object("T_c", "index", 50)};
    struct Case {
        std::string key;
        bool ascending;
        std::vector<std::string> expected;
    };
    // Under type, the three index objects stand as T_c, t_a, t_b in both directions, while the
    // name key ignores case and puts T_c last when ascending. The percentage key is expected to
    // give the same order as size.
    const std::vector<Case> cases{
        {"type", true, {"T_c", "t_a", "t_b", "t"}},        {"type", false, {"t", "T_c", "t_a", "t_b"}},
        {"size", true, {"T_c", "t_a", "t_b", "t"}},        {"size", false, {"t", "t_a", "t_b", "T_c"}},
        {"percentage", false, {"t", "t_a", "t_b", "T_c"}}, {"name", true, {"t", "t_a", "t_b", "T_c"}},
        {"name", false, {"T_c", "t_b", "t_a", "t"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(objectNames(sortTableStatisticsItems(objects, c.key, c.ascending)), c.expected)
            << c.key << (c.ascending ? " ascending" : " descending");
    }
}

}  // namespace
}  // namespace cobblemere
