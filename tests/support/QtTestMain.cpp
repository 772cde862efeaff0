#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The application exists only while tests run, so listing the tests at build
// time needs no display.
class QtApplication : public ::testing::Environment {
public:
    explicit QtApplication(char* programName) : argv_{programName, nullptr} {}
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> app_;
};

} // namespace

int main(int argc, char** argv)
{
    // Windows of the tests are never shown on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtApplication(argv[0]));
    return RUN_ALL_TESTS();
}
