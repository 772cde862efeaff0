// Where the account goes over RTSP, against a small RTSP server of the
// test's own that asks Basic and records every request it gets: never to a
// stream the camera reported at another host (camsim's --report-host), to
// the typed host only as RtspBasic says, and then the status line and the
// trace say the password went readable. Also which login a server asks, as
// the player finds out before it opens the stream.
#include "CamsimCamera.h"
#include "CamsimProcess.h"
#include "HttpTransport.h"
#include "LoopbackPort.h"
#include "PlayerBinding.h"
#include "RtspLogin.h"
#include "StreamingPlayer.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An RTSP server at a loopback address that answers every request with
// `answer` (its CSeq put in) and keeps each request's head, a connection at a
// time, each until the client closes it.
class RecordingRtspServer {
public:
    RecordingRtspServer(const std::string& address, std::uint16_t port, std::string answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        socklen_t size = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("cannot listen at " + address);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingRtspServer()
    {
        const char one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_[1], &one, 1);
        thread_.join();
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests() const
    {
        const std::lock_guard lock(guard_);
        return requests_;
    }

private:
    // Waits for `fd` or the stop; false on the stop.
    bool ready(int fd)
    {
        pollfd watched[] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        return ::poll(watched, 2, -1) > 0 && !watched[1].revents;
    }

    void serve()
    {
        while (ready(listener_)) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string received;
            char buffer[4096];
            while (received.size() < (1u << 20) && ready(connection)) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                received.append(buffer, static_cast<std::size_t>(got));
                for (auto end = received.find("\r\n\r\n"); end != std::string::npos; end = received.find("\r\n\r\n")) {
                    const std::string head = received.substr(0, end);
                    received.erase(0, end + 4);
                    {
                        const std::lock_guard lock(guard_);
                        requests_.push_back(head);
                    }
                    const auto cseq = head.find("CSeq: ");
                    const std::string number =
                        cseq == std::string::npos ? "0" : head.substr(cseq + 6, head.find("\r\n", cseq) - cseq - 6);
                    const std::string reply = "RTSP/1.0 " + answer_ + "\r\nCSeq: " + number + "\r\n\r\n";
                    ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
            ::close(connection);
        }
    }

    std::string answer_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex guard_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

const std::string AsksBasic = "401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"";

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::vector<std::string> authorizations(const RecordingRtspServer& server)
{
    std::vector<std::string> found;
    for (const std::string& request : server.requests())
        if (const auto at = request.find("Authorization: "); at != std::string::npos)
            found.push_back(request.substr(at, request.find("\r\n", at) - at));
    return found;
}

std::string traced(const Trace& trace, const std::string& what)
{
    for (const auto& entry : trace.entries())
        if (entry->what == what)
            return entry->outcome;
    return {};
}

StreamTemplates templatesOf(const std::string& streamsIni)
{
    QTemporaryDir folder;
    std::ofstream(folder.filePath("streams.ini").toStdString(), std::ios::binary) << streamsIni;
    return StreamTemplates::load(folder.path().toStdString());
}

TEST(RtspLogin, AServerSaysWhichLoginItAsks)
{
    struct Case {
        const char* name;
        std::string answer;
        RtspLogin::Kind kind;
    };
    const Case cases[] = {
        {"Basic alone", AsksBasic, RtspLogin::Kind::BasicOnly},
        {"Digest and Basic",
         "401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"c\"\r\nwww-authenticate: Digest realm=\"c\", nonce=\"1\"",
         RtspLogin::Kind::Digest},
        {"no login", "200 OK\r\nContent-Length: 0", RtspLogin::Kind::None},
        {"another scheme", "401 Unauthorized\r\nWWW-Authenticate: Bearer", RtspLogin::Kind::Unknown},
        {"a head without end", "200 OK\r\nX: " + std::string(20000, 'x'), RtspLogin::Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingRtspServer server("127.0.0.1", 0, c.answer);
        const RtspLogin login =
            probeRtspLogin("rtsp://root:wren@127.0.0.1:" + std::to_string(server.port()) + "/live", 2s);
        EXPECT_EQ(login.kind, c.kind) << login.why;
        for (const std::string& request : server.requests())
            EXPECT_EQ(request.find("wren"), std::string::npos) << "the probe carried the account";
    }
    const SilentListener silent;
    const auto started = Clock::now();
    EXPECT_EQ(probeRtspLogin("rtsp://127.0.0.1:" + std::to_string(silent.port()) + "/live", 1s).kind,
              RtspLogin::Kind::Unknown);
    EXPECT_LT(Clock::now() - started, 3s);
}

// A removal cancels the add's client: the login probe it holds ends at
// once, whether it waits for the connection or for the answer, and not as
// if the camera had answered.
TEST(RtspLogin, TheProbeEndsWithItsCancel)
{
    const SilentListener silent; // takes the connection, never answers
    const FullPort unanswered("127.0.0.2", silent.port()); // never takes it
    struct Case {
        const char* name;
        std::string address;
        TcpState waitingIn;
    };
    const Case cases[] = {
        {"waiting for the answer", "127.0.0.1", TcpState::Established},
        {"waiting for the connection", "127.0.0.2", TcpState::SynSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpCancel cancel;
        bool seen = false;
        std::thread removing([&] {
            const auto limit = Clock::now() + 5s;
            while (!(seen = hasConnectionTo(silent.port(), c.waitingIn, c.address)) && Clock::now() < limit)
                std::this_thread::sleep_for(5ms);
            cancel.cancel();
        });
        const auto started = Clock::now();
        const RtspLogin login =
            probeRtspLogin("rtsp://" + c.address + ":" + std::to_string(silent.port()) + "/live", 10s, &cancel);
        const auto spent = Clock::now() - started;
        removing.join();
        EXPECT_TRUE(seen) << "the probe never got that far";
        EXPECT_EQ(login.kind, RtspLogin::Kind::Unknown);
        EXPECT_EQ(login.why, "given up");
        EXPECT_LT(spent, 5s + 1s) << "the probe waited out its own time";
    }
    HttpCancel already;
    already.cancel();
    EXPECT_EQ(probeRtspLogin("rtsp://127.0.0.1:" + std::to_string(silent.port()) + "/live", 10s, &already).why,
              "given up");
}

TEST(RtspLogin, TheAccountGoesOnlyWhereTheTesterNamedAndBasicOnlyAsAllowed)
{
    const CamsimProcess camsim(1, {"--report-host", "127.0.0.2"});
    const std::string typedUri = camsim.camera(0).mainUri; // camsim announces its own address
    const int rtspPort = std::stoi(typedUri.substr(std::string("rtsp://127.0.0.1:").size()));
    struct Case {
        const char* name;
        bool reported; // the camera's own stream, reported at 127.0.0.2; else a template at the typed host
        RtspBasic rule;
        bool basicSent;
        const char* note;      // in the trace's "stream login"
        bool onStatusLine;
    };
    const Case cases[] = {
        {"reported at another host", true, RtspBasic::Allow, false, "the account is not sent to 127.0.0.2:", false},
        {"typed host, Basic allowed", false, RtspBasic::Allow, true, "the password went readable to 127.0.0.1:", true},
        {"typed host, Basic refused", false, RtspBasic::Refuse, false, "(RtspBasic is refuse)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingRtspServer server(c.reported ? "127.0.0.2" : "127.0.0.1",
                                         c.reported ? static_cast<std::uint16_t>(rtspPort) : 0, AsksBasic);
        Trace trace;
        StreamingSettings settings;
        settings.trace = &trace;
        settings.streamHost = StreamHost::Reported;
        settings.rtspBasic = c.rule;
        settings.templates =
            templatesOf("[Streams]\ndi_Basic=rtsp://{ip}:" + std::to_string(server.port()) + "/live\n");
        StreamingPlayer player(settings);
        PlayerBinding binding(player);
        AddCameraArgs camera = camsimCamera(camsim.onvifPort());
        if (!c.reported)
            camera.deviceLib = "di_Basic";
        binding.addCamera(camera);
        // The stream library's own requests, after the player's question.
        ASSERT_TRUE(waitUntil([&] {
            return player.statusLine().contains("lost") || (c.basicSent && !authorizations(server).empty());
        })) << player.statusLine().toStdString();
        const std::vector<std::string> sent = authorizations(server);
        if (c.basicSent) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front(), "Authorization: Basic cm9vdDp3cmVu") << "root:wren";
        } else {
            EXPECT_TRUE(sent.empty()) << sent.front();
            // The player's question (at the typed host) and the stream library's own.
            EXPECT_GE(server.requests().size(), c.reported ? 1u : 2u) << "the stream never asked the server";
        }
        EXPECT_NE(traced(trace, "stream login").find(c.note), std::string::npos) << traced(trace, "stream login");
        EXPECT_EQ(player.statusLine().contains(c.note), c.onStatusLine) << player.statusLine().toStdString();
        binding.removeCameras();
    }
}

} // namespace
