#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Tests of the window and its handlers need an application object.
// Test discovery runs without CTest's environment, hence the default.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
