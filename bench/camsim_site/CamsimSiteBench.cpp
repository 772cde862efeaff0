// camsim standing in for a site, with --shared-streams and, for comparison,
// with each camera's own stream, in one run:
// - the time from starting camsim with N cameras to every camera listening,
//   against the 5 s allowance;
// - the memory each idle camera adds (N cameras against 1), against 1 MiB;
// - the time from a WS-Discovery Probe to the answers of all N cameras,
//   against 2 s;
// - W cameras' main streams watched at once by RTSP clients of this program
//   (GStreamer's rtspsrc over UDP, its first choice, into a fakesink:
//   packets read and dropped): camsim's processor use, against one core,
//   and the memory each watched camera adds, against 2 MiB; and the
//   processor use against the same watching without shared streams.
// N is 1,000 (or as many as camsim takes), W 100; a smoke run takes 20 of
// each. Any side failing fails the run.
#include "CamsimOptions.h"
#include "CamsimProcess.h"
#include "ChildProgram.h"
#include "RatioReport.h"

#include <gst/gst.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int Cameras = benchSmoke() ? 20 : std::min(1000, CamsimOptions::MaximumCameras);
const int Watched = benchSmoke() ? 20 : 100;
const auto Measured = benchSmoke() ? std::chrono::seconds(2) : std::chrono::seconds(10);

double milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

double residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    throw std::runtime_error("no resident size for camsim");
}

// A Probe sent to camsim's discovery port from a socket of this program's
// own; the time until `cameras` answers came, or nothing after 10 s.
double discoveryMs(int port, int cameras)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int room = 4 << 20; // every answer fits while they are read
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const std::string probe =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><e:Header><w:MessageID>urn:uuid:"
        "5a1e0000-0000-4000-8000-000000000001</w:MessageID><w:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>"
        "<w:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body><d:Probe>"
        "<d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body></e:Envelope>";
    const auto start = Clock::now();
    sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int answers = 0;
    std::vector<char> datagram(65536);
    while (answers < cameras && Clock::now() - start < std::chrono::seconds(10)) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            const ssize_t n = recv(fd, datagram.data(), datagram.size(), 0);
            answers += n > 0 && std::string_view(datagram.data(), static_cast<std::size_t>(n)).find("ProbeMatches")
                != std::string_view::npos;
        }
    }
    const double took = milliseconds(Clock::now() - start);
    close(fd);
    if (answers < cameras)
        throw std::runtime_error("discovery answered for " + std::to_string(answers) + " of " + std::to_string(cameras)
                                 + " cameras");
    return took;
}

// An RTSP client reading one stream's packets into a fakesink.
class Watcher {
public:
    explicit Watcher(const std::string& uri)
    {
        pipeline_ = gst_parse_launch("rtspsrc name=source protocols=udp latency=0 ! fakesink name=sink "
                                     "signal-handoffs=true sync=false",
                                     nullptr);
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
        g_object_set(source, "location", uri.c_str(), "user-id", "root", "user-pw", "wren", nullptr);
        gst_object_unref(source);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer packets) {
                             ++*static_cast<std::atomic<long>*>(packets);
                         }),
                         &packets_);
        gst_object_unref(sink);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~Watcher()
    {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    long packets() const { return packets_.load(); }

private:
    GstElement* pipeline_ = nullptr;
    std::atomic<long> packets_{0};
};

struct Figures {
    double listeningMs = 0;
    double idleKiBPerCamera = 0;
    double discoveryMs = 0;
    double flowingMs = 0; // from the first client starting to every watched stream bringing packets
    double watchedCores = 0;
    double watchedKiBPerCamera = 0;
};

Figures measure(bool shared)
{
    std::vector<std::string> options{"--discovery-port", "0"};
    if (shared)
        options.push_back("--shared-streams");
    const double oneCameraKiB = residentKiB(CamsimProcess(1, options).pid());
    Figures figures;
    const auto start = Clock::now();
    CamsimProcess camsim(Cameras, options); // returns once every camera's line is printed
    figures.listeningMs = milliseconds(Clock::now() - start);
    const double idleKiB = residentKiB(camsim.pid());
    figures.idleKiBPerCamera = (idleKiB - oneCameraKiB) / (Cameras - 1);
    figures.discoveryMs = discoveryMs(camsim.discoveryPort(), Cameras);

    std::vector<std::unique_ptr<Watcher>> watchers;
    const auto watching = Clock::now();
    for (int k = 0; k < Watched; ++k)
        watchers.push_back(std::make_unique<Watcher>(camsim.camera(k).mainUri));
    const auto flowing = [&] {
        return std::all_of(watchers.begin(), watchers.end(),
                           [](const auto& watcher) { return watcher->packets() > 0; });
    };
    // Each camera's own pipeline is made as its client asks, one after the
    // other: a hundred take a while on a busy machine.
    const auto limit = watching + std::chrono::seconds(180);
    while (!flowing() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!flowing())
        throw std::runtime_error("not every watched stream brought packets within 180 s");
    figures.flowingMs = milliseconds(Clock::now() - watching);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the sessions' start behind
    const double before = processorMs(camsim.pid());
    const auto from = Clock::now();
    std::this_thread::sleep_for(Measured);
    figures.watchedCores = (processorMs(camsim.pid()) - before) / milliseconds(Clock::now() - from);
    figures.watchedKiBPerCamera = (residentKiB(camsim.pid()) - idleKiB) / Watched;
    watchers.clear();
    return figures;
}

void print(const char* mode, const Figures& figures)
{
    std::printf("%s: %d cameras listening after %.0f ms, %.1f KiB per idle camera, discovery answered in %.0f ms; "
                "%d watched: all playing after %.0f ms, %.2f cores, %.0f KiB per watched camera\n",
                mode, Cameras, figures.listeningMs, figures.idleKiBPerCamera, figures.discoveryMs, Watched,
                figures.flowingMs, figures.watchedCores, figures.watchedKiBPerCamera);
}

} // namespace

int main()
{
    gst_init(nullptr, nullptr);
    int status = 1;
    try {
        const Figures shared = measure(true);
        print("shared streams", shared);
        const Figures own = measure(false);
        print("own streams", own);
        const std::string cameras = std::to_string(Cameras) + " cameras";
        const std::string watched = std::to_string(Watched) + " cameras watched";
        bool ok = printRatio("camsim --shared-streams, " + cameras
                                 + " listening after start, against the 5 s allowance",
                             shared.listeningMs, 5000, "ms", 1.0);
        ok = printRatio("camsim --shared-streams, idle memory per camera (" + cameras
                            + " against 1), against the 1 MiB allowance",
                        std::max(shared.idleKiBPerCamera, 0.1), 1024, "KiB", 1.0)
            && ok;
        ok = printRatio("camsim --shared-streams, discovery answers for " + cameras + ", against the 2 s allowance",
                        shared.discoveryMs, 2000, "ms", 1.0)
            && ok;
        ok = printRatio("camsim --shared-streams, processor with " + watched + ", against one core",
                        shared.watchedCores * 1000, 1000, "ms/s", 1.0)
            && ok;
        ok = printRatio("camsim --shared-streams, memory per watched camera (" + watched
                            + "), against the 2 MiB allowance",
                        std::max(shared.watchedKiBPerCamera, 0.1), 2048, "KiB", 1.0)
            && ok;
        ok = printRatio("camsim processor with " + watched + ", shared streams against each camera's own",
                        shared.watchedCores * 1000, own.watchedCores * 1000, "ms/s", 1.0)
            && ok;
        status = ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "camsim_site_bench: %s\n", error.what());
    }
    gst_deinit();
    return status;
}
