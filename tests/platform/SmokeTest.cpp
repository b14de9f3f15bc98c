/*
 * Checks that HOME names the test run's private folder, whose path contains "cobblemere-test-".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestEnvironment.h"

TEST(TestEnvironment, HomeIsPrivate) {
    std::string home = std::getenv("HOME");
    EXPECT_EQ(home, cobblemere::testing::privateHome().string());
    EXPECT_NE(home.find("cobblemere-test-"), std::string::npos);
}
