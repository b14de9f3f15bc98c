#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TestEnvironment.h"

// Screen tests run offscreen with one QApplication for the whole process.
int main(int argc, char** argv) {
    cobblemere::testing::setUpPrivateHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
