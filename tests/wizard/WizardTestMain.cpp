#include <gtest/gtest.h>

#include <QApplication>

#include "tests/runtime/TestAddress.h"

int main(int argc, char** argv) {
    // The window is built for real, on a display of its own in memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!BuiltWithTheTestsAddress()) {
        return 1;
    }
    // Programs that end the process run in a fresh copy of this binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
