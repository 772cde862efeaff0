// camsim's HTTP side against clients that misbehave, written here byte by
// byte: each connection a client closes is let go at once, half requests
// and idle ones are closed by camsim in time, a camera takes at most 64
// connections and refuses the next at once, and the other cameras answer
// meanwhile. Also its pull-point subscriptions, whose addresses only their
// makers may use.
#include "CamsimProcess.h"
#include "OnvifRequest.h"
#include "RawConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string soap(const std::string& operation)
{
    return envelope(securityHeader({}), operation);
}

const std::string ClockRequest = httpRequest("POST", DeviceService, soap("<tds:GetSystemDateAndTime/>"));

// The path of the subscription a CreatePullPointSubscription answer names.
std::string subscriptionPath(const std::string& answer)
{
    const std::smatch found = [&] {
        std::smatch match;
        std::regex_search(answer, match, std::regex("<wsa:Address>http://[^/<]+(/[^<]*)</wsa:Address>"));
        return match;
    }();
    return found.empty() ? "" : found[1].str();
}

std::string subscribe(int port, const std::string& from = "127.0.0.1")
{
    RawConnection connection(port, from);
    connection.send(httpRequest("POST", EventService, soap("<tev:CreatePullPointSubscription/>")));
    return subscriptionPath(connection.readAnswer());
}

std::string pullRequest(const std::string& path, const std::string& timeout)
{
    return httpRequest("POST", path,
                       soap("<tev:PullMessages><tev:Timeout>" + timeout
                            + "</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit></tev:PullMessages>"));
}

// One way a client uses a connection and goes; `subscription` is a
// pull-point of the test's, for the long polls.
struct Churn {
    const char* name;
    std::function<void(RawConnection&, const std::string& subscription)> use;
};

const Churn Churns[] = {
    {"close_after_answer",
     [](RawConnection& c, const std::string&) {
         c.send(ClockRequest);
         EXPECT_EQ(httpStatus(c.readAnswer()), 200);
     }},
    {"close_mid_request", [](RawConnection& c, const std::string&) { c.send(ClockRequest.substr(0, ClockRequest.size() - 40)); }},
    {"half_a_head", [](RawConnection& c, const std::string&) { c.send("POST /onvif/device_service HTTP/1.1\r\nHost: 12"); }},
    {"idle_keep_alive",
     [](RawConnection& c, const std::string&) {
         c.send(ClockRequest);
         const std::string answer = c.readAnswer();
         EXPECT_EQ(httpStatus(answer), 200);
         EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << "kept open for the next request";
     }},
    {"cut_long_poll", [](RawConnection& c, const std::string& subscription) { c.send(pullRequest(subscription, "PT60S")); }},
    {"nothing_sent", [](RawConnection&, const std::string&) {}},
};

// 1,000 connections and more, 50 open at a time, used and closed by the
// client each way: camsim's descriptors come back to their count before,
// well within any time-out of its own.
TEST(CamsimHttpConnections, EveryConnectionAClientClosesIsLetGo)
{
    CamsimProcess camsim(1);
    const int port = camsim.onvifPort();
    const std::string subscription = subscribe(port);
    ASSERT_FALSE(subscription.empty());
    {
        RawConnection first(port);
        first.send(ClockRequest);
        ASSERT_EQ(httpStatus(first.readAnswer()), 200);
    }
    ASSERT_TRUE(waitFor([&] { return openDescriptors(camsim.pid()) > 0; }, 5s));
    const int before = openDescriptors(camsim.pid());
    for (const Churn& churn : Churns) {
        SCOPED_TRACE(churn.name);
        for (int round = 0; round < 4; ++round) {
            std::vector<std::unique_ptr<RawConnection>> open;
            for (int k = 0; k < 50; ++k) {
                open.push_back(std::make_unique<RawConnection>(port));
                ASSERT_TRUE(open.back()->connected());
                churn.use(*open.back(), subscription);
            }
        }
        // Connections are taken in order: once a new one is answered, all
        // before it have been taken from the backlog.
        RawConnection next(port);
        next.send(ClockRequest);
        ASSERT_EQ(httpStatus(next.readAnswer()), 200);
        next.close();
        int after = 0;
        EXPECT_TRUE(waitFor([&] { return (after = openDescriptors(camsim.pid())) <= before; }, 5s))
            << after << " descriptors open, " << before << " before";
    }
}

// One camera full of idle keep-alive connections, another full of half
// requests: the 65th connection to either is closed at once, not kept
// waiting, and a third camera answers as quickly as ever.
TEST(CamsimHttpConnections, AFullCameraRefusesTheNextAndTheOthersAnswer)
{
    CamsimProcess camsim(3);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int k = 0; k < 64; ++k) {
        held.push_back(std::make_unique<RawConnection>(camsim.onvifPort(0)));
        held.back()->send(ClockRequest);
        ASSERT_EQ(httpStatus(held.back()->readAnswer()), 200) << "connection " << k + 1;
        held.push_back(std::make_unique<RawConnection>(camsim.onvifPort(1)));
        held.back()->send(ClockRequest.substr(0, 30));
    }
    for (const int camera : {0, 1}) {
        SCOPED_TRACE("camera " + std::to_string(camera + 1));
        RawConnection refused(camsim.onvifPort(camera));
        ASSERT_TRUE(refused.connected());
        refused.send(ClockRequest);
        EXPECT_TRUE(refused.closedWithin(5s)) << "the 65th connection was kept waiting";
    }
    // The median of five, so one slow turn of a loaded machine does not
    // decide; a camsim held up by the others takes seconds or never answers.
    std::vector<Clock::duration> took;
    for (int k = 0; k < 5; ++k) {
        const auto start = Clock::now();
        RawConnection other(camsim.onvifPort(2));
        other.send(ClockRequest);
        ASSERT_EQ(httpStatus(other.readAnswer()), 200);
        took.push_back(Clock::now() - start);
    }
    std::sort(took.begin(), took.end());
    EXPECT_LT(took[2], 100ms);

    // A place freed is taken again.
    held.front()->close();
    EXPECT_TRUE(waitFor(
        [&] {
            RawConnection again(camsim.onvifPort(0));
            again.send(ClockRequest);
            return httpStatus(again.readAnswer(2s)) == 200;
        },
        5s));
}

// A request that never comes whole is closed 10 s after its first byte,
// however slowly its bytes trickle in.
TEST(CamsimHttpConnections, AHalfRequestIsClosedAfterTenSeconds)
{
    CamsimProcess camsim(1);
    RawConnection slow(camsim.onvifPort());
    const auto start = Clock::now();
    slow.send("POST /onvif/device_service HTTP/1.1\r\n");
    bool closed = false;
    for (int k = 0; k < 14 && !closed; ++k) {
        slow.send("X-Trickle: " + std::to_string(k) + "\r\n");
        closed = slow.closedWithin(1s);
    }
    EXPECT_TRUE(closed || slow.closedWithin(2s));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 9500ms);
    EXPECT_LT(took, 14s);
}

// Broken requests get their status and the connection is closed; the
// camera goes on.
TEST(CamsimHttpConnections, RequestsThatCannotBeServedAreRefusedAndClosed)
{
    CamsimProcess camsim(1);
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no_version", "GET /onvif/device_service\r\n\r\n", 400},
        {"http_2", "GET /onvif/device_service HTTP/2.0\r\n\r\n", 505},
        {"chunked", "POST /onvif/device_service HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"length_twice", "POST /onvif/device_service HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"length_too_large", "POST /onvif/device_service HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"head_too_large", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", 431},
        {"no_path", "GET onvif HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(camsim.onvifPort());
        connection.send(c.request);
        EXPECT_EQ(httpStatus(connection.readAnswer()), c.status);
        EXPECT_TRUE(connection.closedWithin(5s));
    }
    RawConnection after(camsim.onvifPort());
    after.send(ClockRequest);
    EXPECT_EQ(httpStatus(after.readAnswer()), 200);
}

// Requests sent one after another without waiting (pipelined) are each
// answered, in turn, on the same connection.
TEST(CamsimHttpConnections, PipelinedRequestsAreAnsweredInTurn)
{
    CamsimProcess camsim(1);
    RawConnection client(camsim.onvifPort());
    constexpr int Requests = 2000;
    std::string all;
    for (int k = 0; k < Requests; ++k)
        all += "GET /nothing/" + std::to_string(k) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    all += ClockRequest;
    client.send(all);
    for (int k = 0; k < Requests; ++k)
        ASSERT_EQ(httpStatus(client.readAnswer()), 404) << "answer " << k + 1;
    EXPECT_EQ(httpStatus(client.readAnswer()), 200);
}

// A subscription's address is random, and from any other client address
// it is as unknown as one never made: no one else ends, renews or drains it.
TEST(CamsimSubscriptions, OnlyTheMakerUsesItsAddress)
{
    CamsimProcess camsim(1);
    const int port = camsim.onvifPort();
    const std::string first = subscribe(port), second = subscribe(port);
    const std::regex random("/onvif/subscription/[0-9a-f]{32}");
    EXPECT_TRUE(std::regex_match(first, random)) << first;
    EXPECT_TRUE(std::regex_match(second, random)) << second;
    EXPECT_NE(first, second);

    const struct {
        const char* name;
        std::string operation;
    } operations[] = {
        {"Unsubscribe", "<wsnt:Unsubscribe/>"},
        {"Renew", "<wsnt:Renew><wsnt:TerminationTime>PT120S</wsnt:TerminationTime></wsnt:Renew>"},
        {"PullMessages", "<tev:PullMessages><tev:Timeout>PT0S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit>"
                         "</tev:PullMessages>"},
        {"SetSynchronizationPoint", "<tev:SetSynchronizationPoint/>"},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        RawConnection other(port, "127.0.0.2");
        other.send(httpRequest("POST", first, soap(operation.operation)));
        const std::string answer = other.readAnswer();
        EXPECT_EQ(httpStatus(answer), 400);
        EXPECT_NE(answer.find("ter:ResourceUnknown"), std::string::npos) << answer;
    }
    RawConnection maker(port);
    maker.send(httpRequest("POST", first, soap(operations[2].operation)));
    const std::string pulled = maker.readAnswer();
    EXPECT_EQ(httpStatus(pulled), 200) << pulled;
    EXPECT_NE(pulled.find("Initialized"), std::string::npos) << "the other client's pull took the messages";
    maker.send(httpRequest("POST", first, soap(operations[0].operation)));
    EXPECT_EQ(httpStatus(maker.readAnswer()), 200);
}

} // namespace
