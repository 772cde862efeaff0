#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The send operations read line edits and set the application's pointer.
// Test discovery runs without CTest's environment, hence the default.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
