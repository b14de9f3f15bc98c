/*
 * Checks that an English key comes back as its own text and that string arguments replace a
 * format's placeholders from left to right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LocalizedString.h"

using namespace cobblemere;

TEST(LocalizedString, EnglishKeyIsTheText) { EXPECT_EQ(localizedString("Cancel"), "Cancel"); }

TEST(LocalizedString, FormatFillsPlaceholdersInOrder) {
    struct Case {
        const char* format;
        // Numbers are passed as text too, so %d, %ld and %lld alike just take the next string.
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {"Delete %@?", {"t1"}, "Delete t1?"},
        {"%d of %ld rows, %lld pages", {"3", "40", "500"}, "3 of 40 rows, 500 pages"},
        {"100%% of %@", {"x"}, "100% of x"},
        {"%@ and %@", {"only"}, "only and "},        // missing argument: empty
        {"%s stays, %", {"unused"}, "%s stays, %"},  // unknown sequence and trailing %
        {"%@ holds %@", {"%@", "b"}, "%@ holds b"},  // arguments are not formats themselves
        {"%lu/%llu/%u/%i", {"1", "2", "3", "4"}, "1/2/3/4"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch; the printed format tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(localizedFormat(c.format, c.args), c.expected) << c.format;
}
