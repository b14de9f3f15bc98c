/*
 * Runs the linked GoogleTest tests once the private home is in place.
 */
#include <gtest/gtest.h>

#include "TestEnvironment.h"

int main(int argc, char** argv) {
    cobblemere::testing::setUpPrivateHome();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
