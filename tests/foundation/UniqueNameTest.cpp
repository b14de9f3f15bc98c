/*
 * Runs uniqueName over a table of base names and names already taken: the result must be the base
 * itself when it is free, otherwise the base followed by an underscore and the lowest free number,
 * counting from 2.
 */
#include <gtest/gtest.h>

#include "foundation/UniqueName.h"

namespace cobblemere {
namespace {

struct UniqueNameCase {
    std::string base;
    std::vector<std::string> existing;
    std::string expected;
};

class UniqueNameTest : public ::testing::TestWithParam<UniqueNameCase> {};

TEST_P(UniqueNameTest, PicksTheFirstFreeSuffixOfTheBase) {
    EXPECT_EQ(uniqueName(GetParam().base, GetParam().existing), GetParam().expected);
}

// An empty base gets no special treatment: once "" is taken, the suffix alone, "_2", is the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueNameTest,
    ::testing::Values(UniqueNameCase{"data", {}, "data"}, UniqueNameCase{"data", {"other"}, "data"},
                      UniqueNameCase{"data", {"data"}, "data_2"}, UniqueNameCase{"t", {"t", "t_2"}, "t_3"},
                      UniqueNameCase{"t", {"T"}, "t"},           // case-sensitive
                      UniqueNameCase{"t", {"t", "t_3"}, "t_2"},  // gaps are filled
                      UniqueNameCase{"t_2", {"t_2"}, "t_2_2"},   // suffix goes on the base
                      UniqueNameCase{"", {""}, "_2"}, UniqueNameCase{"naïve", {"naïve", "naïve_2"}, "naïve_3"}));

}  // namespace
}  // namespace cobblemere
