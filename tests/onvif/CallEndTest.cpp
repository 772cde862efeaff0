// How a call ends early: cancel() from another thread ends a call to a
// camera that never answers at once, and later calls fail as cancelled
// without connecting, except on a copy that cancels on its own; each
// question given its own deadline fails on its own, naming its operation.
#include "CameraAnswers.h"
#include "LoopbackPort.h"
#include "OnvifClient.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Cause = OnvifFailure::Cause;

// A port that takes connections into its backlog and never reads them.
class DeafCamera {
public:
    DeafCamera()
    {
        fd_ = bindLoopback(port_);
        listen(fd_, 8);
    }
    ~DeafCamera() { close(fd_); }
    int port() const { return port_; }
    // Whether a connection waits within `wait`; takes it off the backlog.
    bool connected(milliseconds wait)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) != 1)
            return false;
        const int connection = accept(fd_, nullptr, nullptr);
        if (connection >= 0)
            taken_.push_back(connection);
        return connection >= 0;
    }
    void drop()
    {
        for (const int connection : taken_)
            close(connection);
        taken_.clear();
    }

private:
    std::uint16_t port_ = 0;
    int fd_ = -1;
    std::vector<int> taken_;
};

OnvifFailure failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OnvifFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return OnvifFailure(Cause::Malformed, "none");
}

TEST(Cancel, EndsACallUnderWayAtOnceAndEveryLaterOneWithoutConnecting)
{
    DeafCamera camera;
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
    OnvifClient copy = client; // as the player hands one to its worker thread
    OnvifClient ownCancel = client.withOwnCancel();

    steady_clock::time_point cancelled;
    std::thread canceller([&] {
        // Once the request is under way, on the camera's side.
        EXPECT_TRUE(camera.connected(20s));
        cancelled = steady_clock::now();
        client.cancel();
    });
    const OnvifFailure underWay = failureOf([&] { copy.presetTours("main"); });
    const auto ended = steady_clock::now();
    canceller.join();
    EXPECT_EQ(underWay.cause(), Cause::Cancelled);
    EXPECT_LT(ended - cancelled, 500ms);
    EXPECT_EQ(underWay.operation(), "GetPresetTours");
    EXPECT_EQ(underWay.detail(), "cancelled");
    EXPECT_EQ(std::string(underWay.what()),
              "ONVIF GetPresetTours at 127.0.0.1:" + std::to_string(camera.port()) + " failed: cancelled");

    for (OnvifClient* each : {&client, &copy}) {
        const auto start = steady_clock::now();
        EXPECT_EQ(failureOf([&] { each->profiles(); }).cause(), Cause::Cancelled);
        EXPECT_LT(steady_clock::now() - start, 100ms);
    }
    EXPECT_FALSE(camera.connected(200ms)) << "a cancelled client connected";

    // The copy that cancels on its own still reaches the camera.
    ownCancel.setDeadline(steady_clock::now() + 1s);
    EXPECT_EQ(failureOf([&] { ownCancel.profiles(); }).cause(), Cause::TimedOut);
    EXPECT_TRUE(camera.connected(0ms));
    camera.drop();
}

// The player asks each ability with its own deadline: one that runs out
// fails that question alone, and says which and why; the next gets its own
// time.
TEST(Deadline, GivenEachQuestionFailsThatQuestionAlone)
{
    DeafCamera silent;
    OnvifClient client({"127.0.0.1", silent.port(), "root", "wren"});
    const struct {
        std::function<void(OnvifClient&)> call;
        std::string operation;
    } questions[] = {
        {[](OnvifClient& c) { c.encoderConfiguration("enc"); }, "GetVideoEncoderConfiguration"},
        {[](OnvifClient& c) { c.presetTours("main"); }, "GetPresetTours"},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.operation);
        client.setDeadline(steady_clock::now() + 1500ms);
        const OnvifFailure failure = failureOf([&] { question.call(client); });
        EXPECT_EQ(failure.cause(), Cause::TimedOut);
        EXPECT_EQ(failure.operation(), question.operation);
        EXPECT_EQ(failure.detail(), "no answer within 1 s (timed out)");
        EXPECT_TRUE(silent.connected(0ms));
    }
    silent.drop();
}

} // namespace
