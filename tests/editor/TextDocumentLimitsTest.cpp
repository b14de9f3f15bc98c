/*
 * Checks how many decimals the size and limit texts get, and the message built from them.
 */
#include <gtest/gtest.h>

#include "editor/TextDocumentLimits.h"

namespace cobblemere {
namespace {

// A size just over the limit must not read as the limit itself.
TEST(TextDocumentLimits, SizeAndLimitAreWrittenWithDigitsEnoughToTellThemApart) {
    constexpr std::uintmax_t limit = TextDocumentLimits::maximumTextFileSize;  // 8,388,608 bytes
    struct Case {
        std::uintmax_t size;
        std::string sizeText, limitText;
    };
    // Megabytes here are 1,000,000 bytes. For 8390000 one decimal gives 8.4 twice and two give
    // 8.39 twice, so three are needed. Equal values never differ, so they keep one decimal.
    for (const Case& c : {Case{limit + 1, "8.388609 MB", "8.388608 MB"}, Case{8390000, "8.390 MB", "8.389 MB"},
                          Case{limit + 2'000'000, "10.4 MB", "8.4 MB"}, Case{limit, "8.4 MB", "8.4 MB"}}) {
        const auto [sizeText, limitText] = TextDocumentLimits::sizeAndLimitTexts(c.size, limit);
        EXPECT_EQ(sizeText, c.sizeText) << c.size;
        EXPECT_EQ(limitText, c.limitText) << c.size;
    }
    EXPECT_EQ(TextDocumentLimits::tooLargeMessage("big.sql", limit + 1, limit),
              "The file “big.sql” is too large to open as text (8.388609 MB; at most 8.388608 MB).");
}

}  // namespace
}  // namespace cobblemere
