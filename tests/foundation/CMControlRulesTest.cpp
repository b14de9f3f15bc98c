#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CMPopoverItemFilter.h"
#include "foundation/CMVerticalSplitLayout.h"

namespace cobblemere {
namespace {

TEST(CMPopoverItemFilter, KeepsItemsContainingTheTextIgnoringCase) {
    const std::vector<std::string> items{"LIMIT 1000", "NO LIMIT", "Straße", "ÉCLAIR"};
    struct Case {
        const char* text;
        std::vector<std::string> kept;
    } cases[] = {
        {"", items},
        {"limit", {"LIMIT 1000", "NO LIMIT"}},
        {"no", {"NO LIMIT"}},
        {" 10", {"LIMIT 1000"}},
        {"STRASSE", {"Straße"}},  // full case folding
        {"éclair", {"ÉCLAIR"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(filterPopoverItems(items, c.text), c.kept) << c.text;
}

TEST(CMPopoverItemFilter, ReportsTheFirstIndexOfAnItem) {
    const std::vector<std::string> items{"x", "y", "x"};
    EXPECT_EQ(firstIndexOfPopoverItem(items, "x"), 0u);
    EXPECT_EQ(firstIndexOfPopoverItem(items, "y"), 1u);
    EXPECT_EQ(firstIndexOfPopoverItem(items, "X"), std::nullopt);
}

TEST(CMVerticalSplitLayout, ClampsTheDraggedBottomHeight) {
    struct Case {
        double y, height, barBottom, topMin, bottomMin, expected;
    } cases[] = {
        {100, 600, 0, 50, 50, 500}, {0, 600, 0, 50, 50, 550},  // the top pane keeps 50
        {580, 600, 0, 50, 50, 50},                             // the bottom pane keeps 50
        {-40, 600, 0, 50, 50, 550},                            // dragged above the container
        {700, 600, 0, 50, 50, 50},                             // dragged below it
        {0, 600, 100, 50, 50, 500},                            // the navigation bar ends at 100
        {590, 600, 0, 0, 80, 80},                              // query screen limits
        {10, 600, 0, 0, 80, 590},   {50, 100, 0, 60, 80, 40},  // too short for both: the top limit wins
        {50, 30, 0, 60, 80, 0},                                // shorter than the top limit: never negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampedSplitBottomHeight(c.y, c.height, c.barBottom, {c.topMin, c.bottomMin}), c.expected)
            << "y " << c.y << " height " << c.height;
}

}  // namespace
}  // namespace cobblemere
