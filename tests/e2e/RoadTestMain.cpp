#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // The window is built for real, on a display of its own in memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Each run of the wizard is a fork of this process, taken after the test
    // has started its server, so that the child finds it as the parent left it.
    GTEST_FLAG_SET(death_test_style, "fast");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
