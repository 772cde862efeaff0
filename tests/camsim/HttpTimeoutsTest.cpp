// camsim's HTTP server in this process, with time-outs short enough to
// watch, on a main loop of its own thread: idle and half-sent connections
// are closed at their limits, and a camera's connections can all be
// closed, or new ones refused for a while (a camera dropping off the
// network). Clients are the test's own raw sockets on loopback.
#include "Camera.h"
#include "CameraIdentity.h"
#include "CamsimLog.h"
#include "OnvifEndpoint.h"
#include "OnvifHttpServer.h"
#include "OnvifRequest.h"
#include "RawConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string ClockRequest =
    httpRequest("POST", DeviceService, envelope("", "<tds:GetSystemDateAndTime/>"));

// One camera's ONVIF side served on the default main context, which a
// thread of the fixture runs; everything touching the server runs there.
class HttpTimeouts : public testing::Test {
protected:
    void start(::HttpTimeouts timeouts)
    {
        settings_.account = "root";
        settings_.password = "wren";
        account_ = std::make_unique<AccountCheck>(settings_);
        endpoint_ = std::make_unique<OnvifEndpoint>(camera_, cameraIdentity(1, "test"), 8554,
                                                    settings_, *account_, log_, nullptr);
        server_ = std::make_unique<OnvifHttpServer>(0, CamsimClock(), timeouts);
        port_ = server_->listen(*endpoint_, "127.0.0.1", 0);
        loop_ = std::thread([this] {
            while (!stopping_)
                g_main_context_iteration(nullptr, TRUE);
        });
    }
    void TearDown() override
    {
        if (loop_.joinable()) {
            onLoop([this] { server_.reset(); });
            stopping_ = true;
            g_main_context_wakeup(nullptr);
            loop_.join();
        }
    }
    // Runs `work` on the loop's thread and waits for it.
    void onLoop(std::function<void()> work)
    {
        std::promise<void> done;
        auto* call = new std::pair<std::function<void()>, std::promise<void>*>(std::move(work), &done);
        g_idle_add(
            [](gpointer data) {
                auto* held = static_cast<std::pair<std::function<void()>, std::promise<void>*>*>(data);
                held->first();
                held->second->set_value();
                delete held;
                return gboolean(G_SOURCE_REMOVE);
            },
            call);
        done.get_future().wait();
    }
    HttpConnectionSet& connections() { return server_->connections(*endpoint_); }

    int port_ = 0;

private:
    Camera camera_{0};
    CamsimLog log_{"/dev/null"};
    OnvifSettings settings_;
    std::unique_ptr<AccountCheck> account_;
    std::unique_ptr<OnvifEndpoint> endpoint_;
    std::unique_ptr<OnvifHttpServer> server_;
    std::atomic<bool> stopping_{false};
    std::thread loop_;
};

// How long camsim keeps a connection a client leaves in each state.
TEST_F(HttpTimeouts, EachStateIsClosedAtItsOwnLimit)
{
    start({800ms, 300ms, 200ms});
    const struct {
        const char* name;
        std::string sent;
        bool answered;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"nothing_sent", "", false, 800ms},
        {"idle_after_an_answer", ClockRequest, true, 800ms},
        {"half_a_head", "POST /onvif/device_service HTTP/1.1\r\nHo", false, 300ms},
        {"head_without_its_body", ClockRequest.substr(0, ClockRequest.size() - 10), false, 300ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection client(port_);
        client.send(c.sent);
        const auto start = Clock::now();
        if (c.answered) {
            EXPECT_EQ(httpStatus(client.readAnswer()), 200);
        }
        EXPECT_TRUE(client.closedWithin(10s));
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.limit - 50ms);
        EXPECT_LT(took, c.limit + 5s);
    }
}

// All of a camera's connections closed at once, whatever they were doing;
// while refusing, each new one is closed as it comes; then served again.
TEST_F(HttpTimeouts, ACameraCanDropEveryConnectionAndRefuseNewOnes)
{
    start({30s, 10s, 2s});
    RawConnection idle(port_), half(port_), answered(port_);
    half.send("POST /onvif/device_service HTTP/1.1\r\n");
    answered.send(ClockRequest);
    ASSERT_EQ(httpStatus(answered.readAnswer()), 200);
    onLoop([&] { EXPECT_EQ(connections().size(), 3u); });
    onLoop([&] {
        connections().closeAll();
        connections().refuse(true);
    });
    for (RawConnection* client : {&idle, &half, &answered})
        EXPECT_TRUE(client->closedWithin(5s));
    RawConnection refused(port_);
    refused.send(ClockRequest);
    EXPECT_TRUE(refused.closedWithin(5s));
    onLoop([&] {
        EXPECT_EQ(connections().size(), 0u);
        connections().refuse(false);
    });
    RawConnection again(port_);
    again.send(ClockRequest);
    EXPECT_EQ(httpStatus(again.readAnswer()), 200);
}

} // namespace
