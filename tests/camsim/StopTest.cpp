// camsim told to stop (SIGTERM) while its clients are busy: RTSP clients
// sending OPTIONS without pause and ONVIF clients asking the time. Each
// time camsim ends within 2 s, by its own clean stop (status 0), and prints
// no GLib or GStreamer critical or warning on its way out.
#include "OnvifRequest.h"
#include "RawConnection.h"
#include "TiedChild.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Requests each client has had answered before the stop: well under way.
constexpr int Rounds = 100;

// camsim started here with its standard error in a file of the test's.
class StoppedCamsim {
public:
    StoppedCamsim()
    {
        char errName[] = "/tmp/camsim-stop-err-XXXXXX";
        err_ = mkstemp(errName);
        unlink(errName);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = startTiedChild(CAMSIM_PATH, {"--cameras", "1", "--port", "0", "--rtsp-port", "0", "--no-discovery"},
                              out[1], err_);
        close(out[1]);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::smatch found;
        const std::regex line("onvif http://127.0.0.1:([0-9]+)/.* rtsp://127.0.0.1:([0-9]+)/");
        while (!std::regex_search(text, found, line) && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            char buffer[1024];
            ssize_t n = 0;
            if (poll(&ready, 1, 1000) < 0 || (ready.revents && (n = read(out[0], buffer, sizeof buffer)) <= 0))
                break;
            text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        close(out[0]);
        if (found.empty())
            throw std::runtime_error("camsim did not start: " + text);
        onvifPort = std::atoi(found[1].str().c_str());
        rtspPort = std::atoi(found[2].str().c_str());
    }
    ~StoppedCamsim()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_);
    }

    // SIGTERM, then the exit status if camsim ends within `limit`.
    std::optional<int> stop(std::chrono::milliseconds limit)
    {
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        kill(pid_, SIGTERM);
        pollfd gone{handle, POLLIN, 0};
        const bool ended = poll(&gone, 1, static_cast<int>(limit.count())) == 1;
        close(handle);
        if (!ended)
            return std::nullopt;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The start of camsim's standard error: a camsim spinning on a
    // critical writes megabytes a second.
    std::string err() const
    {
        std::string text(4096, '\0');
        const ssize_t n = pread(err_, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return text;
    }

    int onvifPort = 0;
    int rtspPort = 0;

private:
    pid_t pid_ = -1;
    int err_ = -1;
};

// Sends OPTIONS and reads each answer until camsim closes the connection.
void askOptions(int port, std::atomic<int>& answered)
{
    RawConnection rtsp(port);
    int count = 0;
    for (int sequence = 1; rtsp.connected(); ++sequence) {
        rtsp.send("OPTIONS rtsp://127.0.0.1:" + std::to_string(port) + "/camera1/main RTSP/1.0\r\nCSeq: "
                  + std::to_string(sequence) + "\r\n\r\n");
        if (rtsp.readAnswer(5s).rfind("RTSP/1.0 200", 0) != 0)
            return;
        if (++count == Rounds)
            ++answered;
    }
}

// Asks the time on one keep-alive connection until camsim closes it.
void askTheTime(int port, std::atomic<int>& answered)
{
    RawConnection onvif(port);
    const std::string request = httpRequest("POST", DeviceService, envelope("", "<tds:GetSystemDateAndTime/>"));
    int count = 0;
    while (onvif.connected()) {
        onvif.send(request);
        if (httpStatus(onvif.readAnswer(5s)) != 200)
            return;
        if (++count == Rounds)
            ++answered;
    }
}

TEST(CamsimStop, EndsWithinTwoSecondsWhateverItsClientsDo)
{
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StoppedCamsim camsim;
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int k = 0; k < 8; ++k)
            clients.emplace_back(askOptions, camsim.rtspPort, std::ref(answered));
        for (int k = 0; k < 2; ++k)
            clients.emplace_back(askTheTime, camsim.onvifPort, std::ref(answered));
        // Every client in the middle of its loop before the stop.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (answered < 10 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(answered, 10) << "not every client was answered";
        const std::optional<int> status = camsim.stop(2s);
        EXPECT_EQ(status, std::optional<int>(0)) << "still running 2 s after SIGTERM, or not stopped cleanly\n"
                                                 << camsim.err();
        for (std::thread& client : clients)
            client.join(); // camsim gone (or killed by the destructor below): every connection ends
        const std::string err = camsim.err();
        EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
        EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
        if (HasFailure())
            break;
    }
}

} // namespace
