#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "Wait.h"

// Screen tests run offscreen with one QApplication for the whole process.
int main(int argc, char** argv) {
    cobblemere::testing::setUpPrivateHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Waiting in a screen test runs Qt's event loop (and with it the main queue's work).
    cobblemere::testing::eventPump() = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        cobblemere::RunLoop::runPending();
    };
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
