// pindrel's alarm line arriving at jobsim's alarm listener, and what the
// listener makes of lines no alarm tool should send.
#include "AlarmSender.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "RecordingBoxes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A connection to 127.0.0.1:port; the test fails when none is made.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port " << port;
    return fd;
}

void sendAll(int fd, const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Whether the peer closed its side of `fd` within `limit`: reading gives its end.
bool closedByPeer(int fd, std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    char buffer[256];
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return n == 0;
    }
}

// jobsim with its alarm listener on a free port, logging to a file.
class AlarmListener : public ::testing::Test {
protected:
    explicit AlarmListener(std::vector<std::string> options = {}) : jobsim(withLog(std::move(options))) {}

    std::vector<std::string> withLog(std::vector<std::string> options) const
    {
        options.insert(options.begin(), {"--log", logFile.toStdString(), "--alarm-port", "0"});
        return options;
    }

    // The alarm lines logged, once `count` have come (or the wait is over).
    std::vector<QJsonObject> alarms(std::size_t count) const
    {
        std::vector<QJsonObject> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            lines.clear();
            QFile log(logFile);
            if (log.open(QIODevice::ReadOnly))
                for (const QByteArray& line : log.readAll().split('\n'))
                    if (const QJsonObject object = QJsonDocument::fromJson(line).object(); object.contains("alarm"))
                        lines.push_back(object);
            if (lines.size() < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    // Connects, sends the bytes, and closes.
    void sendRaw(const std::string& bytes) const
    {
        const int fd = connectTo(jobsim.alarmPort());
        sendAll(fd, bytes);
        ::close(fd);
    }

    QTemporaryDir dir;
    QString logFile = dir.filePath("jobsim.log");
    JobsimProcess jobsim;
};

TEST_F(AlarmListener, PindrelsLineArrivesAndIsLoggedExactly)
{
    ASSERT_GT(jobsim.alarmPort(), 0);
    // The log escapes bytes as C does: a backslash doubled, a byte that is no UTF-8 as \xNN.
    struct Case {
        const char* location;
        const char* escapedLine;
        const char* escapedLocation;
    };
    const Case cases[] = {
        {"Gate 1", "CH:Gate 1#AD:1", "Gate 1"},
        {"%s%d%%#AD:0:x", "CH:%s%d%%#AD:0:x#AD:1", "%s%d%%#AD:0:x"}, // the value follows the last #AD:
        {"\xE5\xA4\xA7\xE9\x96\x80 1", "CH:\xE5\xA4\xA7\xE9\x96\x80 1#AD:1", "\xE5\xA4\xA7\xE9\x96\x80 1"},
        {"back\\slash", "CH:back\\\\slash#AD:1", "back\\\\slash"},
    };
    RecordingBoxes boxes;
    for (const Case& c : cases)
        AlarmSender(boxes, static_cast<std::uint16_t>(jobsim.alarmPort())).send(c.location);
    // Each connection is served on its own: the lines may come in any order.
    const auto lines = alarms(std::size(cases));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QJsonObject& logged) {
            return logged["alarm"].toString().toStdString() == c.escapedLine;
        });
        ASSERT_NE(line, lines.end());
        EXPECT_EQ((*line)["location"].toString().toStdString(), c.escapedLocation);
        EXPECT_EQ((*line)["value"].toString(), "1");
        EXPECT_FALSE(line->contains("fault"));
    }
}

TEST_F(AlarmListener, LinesNoAlarmToolSendsAreLoggedAsSuchAndTheListenerGoesOn)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* escaped;
        const char* fault; // nullptr: a good alarm line
    };
    const Case cases[] = {
        {"empty", "", "", "nothing was sent"},
        {"no CH", "hello", "hello", "it does not start with \"CH:\""},
        {"no AD", "CH:Gate", "CH:Gate", "it has no \"#AD:\""},
        {"not UTF-8", "CH:\xff\xfe#AD:1", "CH:\\xff\\xfe#AD:1", nullptr},
        {"line end", "CH:Yard#AD:0\r\n", "CH:Yard#AD:0\r\n", nullptr},
        {"oversized", "CH:" + std::string(5000, 'x') + "#AD:1", nullptr, "longer than 4096 bytes"},
        {"after all that", "CH:Dock#AD:1", "CH:Dock#AD:1", nullptr},
    };
    // One connection at a time, so the lines come in order.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        sendRaw(cases[i].bytes);
        ASSERT_EQ(alarms(i + 1).size(), i + 1) << cases[i].name;
    }
    const auto lines = alarms(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.escaped) {
            EXPECT_EQ(lines[i]["alarm"].toString().toStdString(), c.escaped);
        }
        if (c.fault) {
            EXPECT_EQ(lines[i]["fault"].toString().toStdString(), c.fault);
            EXPECT_FALSE(lines[i].contains("location"));
        } else {
            EXPECT_FALSE(lines[i].contains("fault"));
        }
    }
    EXPECT_EQ(lines[3]["location"].toString().toStdString(), "\\xff\\xfe");
    EXPECT_EQ(lines[4]["value"].toString(), "0") << "the line end is no part of the value";
    EXPECT_EQ(lines[5]["bytes"].toInt(), 4096);
    EXPECT_TRUE(lines[5]["cut"].toBool());
}

TEST_F(AlarmListener, ConnectionsAreServedSideBySide)
{
    // A tool that holds its connection open (as pindrel does while its box
    // is shown) keeps no other from being heard.
    const int waiting = connectTo(jobsim.alarmPort());
    sendRaw("CH:Gate#AD:1");
    const auto heard = alarms(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]["location"].toString(), "Gate");
    ::close(waiting);
    EXPECT_EQ(alarms(2).size(), 2u);
}

// The listener's time-out, shortened: a tool that keeps its connection
// open is let go once it passes, and what it sent is heard then.
class AlarmListenerTimeout : public AlarmListener {
protected:
    AlarmListenerTimeout() : AlarmListener({"--alarm-timeout-ms", "400"}) {}
};

TEST_F(AlarmListenerTimeout, AConnectionHeldOpenIsClosedAfterTheTimeOutAndHeard)
{
    const int held = connectTo(jobsim.alarmPort());
    const auto connected = std::chrono::steady_clock::now();
    sendAll(held, "CH:Gate#AD:1");
    ASSERT_TRUE(closedByPeer(held, std::chrono::seconds(20))) << "the listener kept the connection";
    const auto waited = std::chrono::steady_clock::now() - connected;
    ::close(held);
    // The listener took the connection after it was made, so its time ran out no sooner.
    EXPECT_GE(waited, std::chrono::milliseconds(400) - std::chrono::milliseconds(50));
    const auto heard = alarms(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]["location"].toString(), "Gate");
    EXPECT_EQ(heard[0]["value"].toString(), "1");
}

TEST(AlarmListenerPort, ATakenPortIsReportedAndJobsAreServedAllTheSame)
{
    const RefusingPort taken;
    JobsimProcess jobsim({"--alarm-port", std::to_string(taken.port())});
    EXPECT_EQ(jobsim.alarmPort(), 0);
    const std::string said = "jobsim: no alarm listener: cannot listen for alarms on 127.0.0.1:"
        + std::to_string(taken.port()) + ": Address already in use";
    EXPECT_EQ(jobsim.startLines(), std::vector<std::string>{said});

    // A request of no job at all is still answered, as a failure of type S.
    const int fd = connectTo(jobsim.port());
    sendAll(fd, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::string answer;
    char buffer[1024];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("msgtype=\"S\""), std::string::npos) << answer;
}

} // namespace
