// pindrel's alarm line arriving at jobsim's alarm listener, and what the
// listener makes of lines no alarm tool should send.
#include "AlarmSender.h"
#include "LoggedObjects.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"
#include "RecordingBoxes.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

// Whether `holds` becomes true within `limit`, asked every 20 ms.
bool eventually(std::chrono::milliseconds limit, const std::function<bool()>& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// jobsim's answer to a request of no job at all.
std::string askForNoJob(int port)
{
    const int fd = connectTo(port);
    sendAll(fd, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::string answer;
    char buffer[1024];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// A connection to 127.0.0.1:port begun and not waited for: with the
// listener's queue full it is still being made when this returns.
int startConnecting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const int made = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    EXPECT_TRUE(made == 0 || errno == EINPROGRESS) << std::strerror(errno);
    return fd;
}

// Whether the peer has closed `fd` by now (a read gives its end at once).
bool closedNow(int fd)
{
    pollfd readable{fd, POLLIN, 0};
    char byte;
    return ::poll(&readable, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// jobsim with its alarm listener on a free port, logging to a file.
class ListeningJobsim {
public:
    explicit ListeningJobsim(std::vector<std::string> options = {}) : jobsim(withLog(std::move(options))) {}

    std::vector<std::string> withLog(std::vector<std::string> options) const
    {
        options.insert(options.begin(), {"--log", logFile.toStdString(), "--alarm-port", "0"});
        return options;
    }

    // The log's objects that have the field `key`, oldest first.
    std::vector<QJsonObject> logged(const char* key) const { return loggedObjects(logFile.toStdString(), key); }

    // The alarm lines logged, once `count` have come (or the wait is over).
    std::vector<QJsonObject> alarms(std::size_t count) const
    {
        std::vector<QJsonObject> lines;
        eventually(std::chrono::seconds(20), [&] {
            lines = logged("alarm");
            return lines.size() >= count;
        });
        return lines;
    }

    // What the listener noted of its own, oldest first.
    std::vector<std::string> notes() const
    {
        std::vector<std::string> said;
        for (const QJsonObject& object : logged("listener"))
            said.push_back(object["listener"].toString().toStdString());
        return said;
    }

    // Whether a note holding `text` comes within `limit`.
    bool noted(const std::string& text, std::chrono::milliseconds limit) const
    {
        return eventually(limit, [&] {
            const auto said = notes();
            return std::any_of(said.begin(), said.end(),
                               [&](const std::string& note) { return note.find(text) != std::string::npos; });
        });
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

class AlarmListener : public ::testing::Test, public ListeningJobsim {
protected:
    explicit AlarmListener(std::vector<std::string> options = {}) : ListeningJobsim(std::move(options)) {}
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
        // A surrogate, an overlong "/" and a code point past U+10FFFF look like UTF-8 and are not.
        {"near UTF-8", "CH:\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80#AD:1",
         "CH:\\xed\\xa0\\x80\\xc0\\xaf\\xf4\\x90\\x80\\x80#AD:1", nullptr},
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
    const std::string answer = askForNoJob(jobsim.port());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("msgtype=\"S\""), std::string::npos) << answer;
}

// What a flood of connections leaves of the listener. Each row floods it
// its own way and holds the connections open: jobsim's threads stay as they
// were, what the row expects is noted in the log, and once the flood is
// gone an alarm line is heard again.
struct FloodCase {
    const char* name;
    int descriptorLimit; // jobsim's RLIMIT_NOFILE; 0 leaves it as it is
    int connections;
    bool waitForEachConnection; // made one after another, so the listener takes them in that order
    const char* timeOutMs;
    const char* note; // noted by the listener once the flood has come; nullptr: nothing
};

const FloodCase floodCases[] = {
    // 1,000 connections against a listener that may hold some 60 descriptors.
    {"beyond its descriptor limit", 64, 1000, false, "30000", "accept failed: Too many open files; trying again in"},
    // 256 served, the 257th closed as soon as it is taken.
    {"past 256 at once", 0, 257, true, "30000", "connection closed at once: 256 connections are being served"},
    // Connections that never send are let go when the time-out passes.
    {"idle past the time-out", 0, 50, true, "300", nullptr},
};

TEST(AlarmListenerFloods, TheListenerStaysUpAndItsThreadsBounded)
{
    // The test's own side of the flood needs its descriptors too.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_cur < 1200) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, 4096);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    }
    for (const FloodCase& c : floodCases) {
        SCOPED_TRACE(c.name);
        ListeningJobsim listening({"--alarm-timeout-ms", c.timeOutMs});
        const JobsimProcess& jobsim = listening.jobsim;
        if (c.descriptorLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(c.descriptorLimit), static_cast<rlim_t>(c.descriptorLimit)};
            ASSERT_EQ(::prlimit(jobsim.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
        }
        // Once a job is answered, jobsim has every thread it keeps for serving.
        ASSERT_EQ(askForNoJob(jobsim.port()).rfind("HTTP/1.1 200", 0), 0u);
        const int threadsBefore = jobsim.threads();
        ASSERT_GT(threadsBefore, 0);

        std::vector<int> flood;
        for (int k = 0; k < c.connections; ++k)
            flood.push_back(c.waitForEachConnection ? connectTo(jobsim.alarmPort()) : startConnecting(jobsim.alarmPort()));
        if (c.note) {
            EXPECT_TRUE(listening.noted(c.note, std::chrono::seconds(20))) << "noted: " << testing::PrintToString(listening.notes());
        }
        EXPECT_EQ(jobsim.threads(), threadsBefore) << "a thread per connection";

        if (c.connections == 257) {
            // The last one made is the one let go, at once: the others are all still served.
            const int last = flood.back();
            EXPECT_TRUE(closedByPeer(last, std::chrono::seconds(10)));
            const auto kept = std::count_if(flood.begin(), flood.end() - 1, [](int fd) { return !closedNow(fd); });
            EXPECT_EQ(kept, 256);
        } else if (!c.note) {
            // Every idle connection is closed once its time is up, and heard as having sent nothing.
            for (const int fd : flood)
                EXPECT_TRUE(closedByPeer(fd, std::chrono::seconds(10)));
            const auto heard = listening.alarms(flood.size());
            ASSERT_EQ(heard.size(), flood.size());
            EXPECT_EQ(heard.front()["fault"].toString(), "nothing was sent");
        }
        for (const int fd : flood)
            ::close(fd);

        listening.sendRaw("CH:After the flood#AD:1");
        EXPECT_TRUE(eventually(std::chrono::seconds(20), [&] {
            const auto lines = listening.logged("alarm");
            return std::any_of(lines.begin(), lines.end(), [](const QJsonObject& line) {
                return line["location"].toString() == "After the flood";
            });
        })) << "no alarm heard after the flood";
    }
}

} // namespace
