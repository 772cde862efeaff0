/*
 * Checks what RequestClient puts on the wire and how it reports trouble. A scripted RawServer
 * gives exact answers and records the request, JobsimProcess stands in for a real peer, and
 * RefusingPort gives a port that takes no connection. Failures are compared by text, which must
 * name the host, the port and the cause.
 */
#include "FailureOf.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "MessageDocument.h"
#include "RawServer.h"
#include "RequestClient.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Sends the smallest message and gives the text of the failure, for tests in which the answer
// itself does not matter.
std::string sendFailure(RequestClient& client, int port)
{
    return failureOf([&] { client.SendRequest("127.0.0.1", port, "<KovMSG></KovMSG>"); });
}

TEST(RequestClient, PostsTheRequestAndReturnsTheReplyByteForByte)
{
    // The CR LF after the root element belongs to the expected reply, so the client must neither
    // trim nor rewrite the body.
    const std::string reply = "<KovMSG><Config><![CDATA[<presets>\r\n{0,0},A\r\n\r\n</presets>]]></Config></KovMSG>\r\n";
    RawServer server(httpAnswer("200 OK", reply));
    RequestClient client(30);
    const std::string request = "<?xml version=\"1.0\"?>\n<KovMSG><A>\xC3\xA9\r\n</A></KovMSG>";
    EXPECT_EQ(client.SendRequest("127.0.0.1", server.port(), request), reply);

    const std::string received = server.received();
    // rfind with position 0 matches at the very start or not at all, so this checks how the
    // request begins.
    EXPECT_EQ(received.rfind("POST / HTTP/1.1\r\n", 0), 0u) << received;
    EXPECT_NE(received.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos) << received;
    // The first empty line ends the headers; 4 skips its "\r\n\r\n", and the rest must be the body
    // byte for byte.
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), request);
}

TEST(RequestClient, TalksToJobsim)
{
    JobsimProcess jobsim;
    RequestClient client(30);
    const MessageDocument reply = [&] {
        MessageDocument doc;
        doc.LoadXml(client.SendRequest("127.0.0.1", jobsim.port(), "not xml"));
        return doc;
    }();
    EXPECT_EQ(reply.GetAttribute("/KovMSG", "msgtype"), "S");
}

// A raw server answer and the cause that the failure must mention.
struct BrokenAnswer {
    const char* name;
    const char* answer;
    const char* cause;
};

void PrintTo(const BrokenAnswer& row, std::ostream* out) { *out << row.name; }

class RequestClientFault : public ::testing::TestWithParam<BrokenAnswer> {};

TEST_P(RequestClientFault, NamesHostPortAndCause)
{
    RawServer server(GetParam().answer);
    RequestClient client(30);
    const std::string description = sendFailure(client, server.port());
    EXPECT_NE(description.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos) << description;
    EXPECT_NE(description.find(GetParam().cause), std::string::npos) << description;
}

INSTANTIATE_TEST_SUITE_P(
    RequestClient, RequestClientFault,
    ::testing::Values(BrokenAnswer{"Garbage", "garbage\r\n\r\n", "broken answer"},
                      BrokenAnswer{"ClosedWithoutAnswer", "", "broken answer"},
                      BrokenAnswer{"ServerError", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
                                   "HTTP status 500"},
                      BrokenAnswer{"NotFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP status 404"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestClient, RefusedConnectionIsReported)
{
    RequestClient client(30);
    const RefusingPort refusing;
    const int port = refusing.port();
    const std::string description = sendFailure(client, port);
    EXPECT_NE(description.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << description;
    EXPECT_NE(description.find("refused"), std::string::npos) << description;
}

TEST(RequestClient, ASlowServerTimesOut)
{
    // Jobsim waits 8000 ms before it answers, far beyond the client's limit of 1, so a slow
    // machine does not change the outcome.
    JobsimProcess jobsim({"--delay-ms", "8000"});
    RequestClient client(1);
    const std::string description = sendFailure(client, jobsim.port());
    EXPECT_NE(description.find("127.0.0.1:" + std::to_string(jobsim.port())), std::string::npos) << description;
    EXPECT_NE(description.find("timed out"), std::string::npos) << description;
}

TEST(RequestClient, APortOutsideTheTcpRangeFailsBeforeConnecting)
{
    RequestClient client(30);
    // 0 and 65536 lie just outside the two ends of the range.
    for (const int port : {0, -1, 65536})
        EXPECT_NE(sendFailure(client, port).find("outside 1 to 65535"), std::string::npos) << port;
}

} // namespace
