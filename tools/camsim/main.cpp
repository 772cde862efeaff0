#include "AuditCommand.h"
#include "Camera.h"
#include "CameraIdentity.h"
#include "CamsimLog.h"
#include "CamsimOptions.h"
#include "DescriptorLimit.h"
#include "DeviceService.h"
#include "DiscoveryResponder.h"
#include "FaultController.h"
#include "FrameRenderer.h"
#include "ListeningSocket.h"
#include "OnvifEndpoint.h"
#include "OnvifHttpServer.h"
#include "RtspStreamServer.h"
#include "SharedStreams.h"
#include "SiteCommand.h"
#include "SnapshotEncoder.h"
#include "TruthFile.h"
#include "VerdictCommand.h"

#include <glib-unix.h>
#include <gst/gst.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// The setting file shipped beside the program holds the default password,
// so none is built into the code.
std::string defaultPasswordFile()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "camsim.password").string();
}

// Where a head panning at `speed` from the left end is after `seconds`,
// turning back at each end.
double panAfter(double seconds, double speed)
{
    const double travelled = std::fmod(speed * PtzMotion::PanTiltUnitsPerSecond * seconds, 4.0);
    return -1 + (travelled <= 2 ? travelled : 4 - travelled);
}

// Frames of camera 1's main view as its stream would carry them, counted
// from 0 and timed at the stream's rate; the head pans when asked to.
int writeFrames(const CamsimOptions& options, const StreamSetup& streams)
{
    const StreamProfile& main = streams.profiles[0];
    const Camera camera(0, std::nullopt, streams);
    FrameRenderer renderer(camera.scene.get(), camera.name, main.width, main.height);
    std::ofstream out(options.writeFrames, std::ios::binary);
    const std::time_t start = std::time(nullptr);
    for (int frame = 0; frame < options.frames && out; ++frame) {
        FrameState state;
        state.clock = start + frame / main.fps;
        state.number = static_cast<std::uint64_t>(frame);
        if (options.panSpeed > 0)
            state.position.pan = panAfter(double(frame) / main.fps, options.panSpeed);
        const I420Image& image = renderer.render(state);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    if (!out.flush()) {
        std::cerr << "camsim: cannot write " << options.writeFrames << "\n";
        return 1;
    }
    return 0;
}

// Once camsim is told to stop it ends within this, whatever its clients do,
// counted from the signal's arrival (the main loop may be busy when it
// comes), with room left for the process's own teardown.
constexpr long StopLimitMs = 1500;
// Of that, the RTSP clients have this to close.
constexpr auto RtspCloseLimit = std::chrono::milliseconds(1000);

[[noreturn]] void endNow(const char* reason)
{
    // Only what is safe in a signal handler.
    (void)!write(STDERR_FILENO, reason, std::char_traits<char>::length(reason));
    _exit(1);
}

// The stop signals (SIGTERM, SIGINT): the first starts the time limit at
// once, in the handler, and wakes the main loop to stop cleanly; a second
// one, or the limit (SIGALRM), ends camsim at once, so a stop never hangs
// however a cleanup goes. Finished once everything is released, before the
// process's own exit.
class StopSignals {
public:
    StopSignals()
    {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("cannot make the stop signal's pipe");
        wakeFd_ = wake_[1];
        struct sigaction stop {};
        stop.sa_handler = &StopSignals::stopAsked;
        sigaction(SIGTERM, &stop, nullptr);
        sigaction(SIGINT, &stop, nullptr);
        struct sigaction limit {};
        limit.sa_handler = [](int) { endNow("camsim: stopping took too long; ended at once\n"); };
        sigaction(SIGALRM, &limit, nullptr);
    }
    ~StopSignals()
    {
        finish();
        close(wake_[0]);
        close(wake_[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop was asked.
    int asked() const { return wake_[0]; }
    // Everything released: the limit no longer runs.
    void finish()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
    }

private:
    static void stopAsked(int)
    {
        if (stopping_)
            endNow("camsim: stopped at once\n");
        stopping_ = 1;
        itimerval limit{};
        limit.it_value.tv_sec = StopLimitMs / 1000;
        limit.it_value.tv_usec = StopLimitMs % 1000 * 1000;
        setitimer(ITIMER_REAL, &limit, nullptr);
        (void)!write(wakeFd_, "s", 1);
    }

    static inline volatile sig_atomic_t stopping_ = 0;
    static inline int wakeFd_ = -1;
    int wake_[2] = {-1, -1};
};

OnvifSettings onvifSettings(const CamsimOptions& options, const std::string& password)
{
    OnvifSettings settings;
    settings.account = options.account;
    settings.password = password;
    settings.login = options.login;
    settings.digestOffer = options.digestOffer;
    settings.nonceLifetime = std::chrono::seconds(options.nonceSeconds);
    settings.clockRule = options.clock;
    settings.clock = CamsimClock(options.clockSkew);
    settings.soap = options.soap;
    settings.reportHost = options.reportHost;
    settings.media2Only = options.media2Only;
    settings.location = options.location;
    settings.refuseCredentials = options.refuseCredentials;
    settings.malformedSoap = options.malformedSoap;
    settings.unanswered = options.unanswered;
    return settings;
}

// What keeps this camsim's identities apart from others: the site, or
// without one what sets this process apart on its host.
std::string siteKey(const CamsimOptions& options)
{
    if (!options.site.empty())
        return "site\n" + options.site;
    return "host\n" + options.listen + "\n" + std::to_string(options.port) + "\n" + options.account;
}

// Descriptors a camsim of these options holds when each camera has a client:
// a listening socket per camera (two with a listen range, the RTSP one too),
// a connection each, and some for logs, discovery and GStreamer.
long descriptorsNeeded(const CamsimOptions& options)
{
    return static_cast<long>(options.cameras) * (options.listenRange.empty() ? 2 : 3) + 64;
}

int serve(const CamsimOptions& options, const StreamSetup& streams, const StopSignals& stopSignals)
{
    if (const std::string refusal = raiseDescriptorLimit(descriptorsNeeded(options)); !refusal.empty())
        throw std::runtime_error(refusal);
    const std::string password =
        readPasswordFile(options.passwordFile.empty() ? defaultPasswordFile() : options.passwordFile);
    CamsimLog log(options.logFile);
    TruthFile truth(options.truthFile, options.clockSkew, options.firstCamera);
    const std::vector<PlannedFault> planned =
        options.faultsFile.empty() ? std::vector<PlannedFault>{} : readFaultScheduleFile(options.faultsFile, options.cameras);
    std::optional<SceneMotion::Schedule> motion;
    if (options.motion)
        motion = SceneMotion::Schedule{options.motion->every, options.motion->lasts};
    std::deque<Camera> cameras;
    const CameraNumbering numbering{options.firstCamera, options.site};
    for (int k = 0; k < options.cameras; ++k)
        cameras.emplace_back(k, motion, streams, numbering);
    std::unique_ptr<SharedStreams> shared;
    if (options.sharedStreams)
        shared = std::make_unique<SharedStreams>(streams, motion, &truth);
    RtspStreamServer rtsp(cameras,
                          {options.listen, options.rtspPort, options.account, password, options.refuseCredentials,
                           options.cutRtspAfterSeconds, options.stallAfterSeconds, shared.get(),
                           options.rtspTimeoutSeconds},
                          log);
    const OnvifSettings settings = onvifSettings(options, password);
    AccountCheck account(settings);
    std::deque<SnapshotEncoder> snapshots;
    std::deque<OnvifEndpoint> endpoints;
    OnvifHttpServer http(options.delayMs, settings.clock);
    // With a listen range, cameras after the first take RTSP on their own
    // address too, at the same port, served by the one RTSP server.
    std::deque<ListeningSocket> rtspAddresses;
    std::vector<std::string> addresses;
    std::vector<int> ports;
    std::vector<DiscoveredCamera> discovered;
    const std::string key = siteKey(options);
    for (Camera& camera : cameras) {
        const bool ranged = !options.listenRange.empty();
        const std::string address = ranged ? options.listenRange.address(camera.index) : options.listen;
        // A range's cameras share the first one's port, even one picked free.
        const int port = options.port == 0 ? (ranged && !ports.empty() ? ports.front() : 0)
                                           : options.port + (ranged ? 0 : camera.index);
        if (ranged && camera.index > 0)
            rtspAddresses.emplace_back(address, rtsp.port(), [&rtsp](GSocket* accepted) { rtsp.serveConnection(accepted); });
        const CameraIdentity identity = cameraIdentity(camera.number, key);
        snapshots.emplace_back(camera);
        endpoints.emplace_back(camera, identity, rtsp.port(), settings, account, log, &snapshots.back());
        addresses.push_back(address);
        ports.push_back(http.listen(endpoints.back(), address, port));
        discovered.push_back({identity.endpointUuid, DeviceService::scopes(camera.name, options.location), ports.back(),
                              ranged ? address : ""});
    }
    // Taken over before the addresses are told, so a stop that follows at
    // once still ends camsim cleanly.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const guint stopAsked = g_unix_fd_add(
        stopSignals.asked(), G_IO_IN,
        [](gint, GIOCondition, gpointer mainLoop) {
            g_main_loop_quit(static_cast<GMainLoop*>(mainLoop));
            return gboolean(G_SOURCE_CONTINUE);
        },
        loop);

    // Discovery is an extra: a port another responder holds is reported,
    // and the cameras are served all the same.
    std::unique_ptr<DiscoveryResponder> discovery;
    if (options.discovery) {
        try {
            discovery = std::make_unique<DiscoveryResponder>(
                DiscoveryResponder::Settings{options.listen, options.discoveryPort, options.discoveryAnnounce},
                std::move(discovered), log);
        } catch (const std::runtime_error& error) {
            std::cerr << "camsim: " << error.what() << "; going on without discovery\n";
        }
    }

    FaultController faults(cameras, truth,
                           {[&rtsp](int camera) { rtsp.closeSessions(camera); },
                            [&http, &endpoints](int camera, bool off) {
                                HttpConnectionSet& connections = http.connections(endpoints[static_cast<std::size_t>(camera)]);
                                if (off)
                                    connections.closeAll();
                                connections.refuse(off);
                            },
                            [&endpoints](int camera) { endpoints[static_cast<std::size_t>(camera)].events().endAll(); },
                            [&endpoints](int camera) { endpoints[static_cast<std::size_t>(camera)].events().motionEvent(); },
                            [&discovery] {
                                if (discovery)
                                    discovery->hello();
                            },
                            [&rtsp](int camera, bool other) { rtsp.useOtherCodec(camera, other); }});
    for (OnvifEndpoint& endpoint : endpoints)
        endpoint.setFaults(&faults);
    faults.plan(planned);

    std::cout << "camsim: " << cameras.size() << (cameras.size() == 1 ? " camera, " : " cameras, ")
              << (shared ? "shared streams" : "own streams") << "\n";
    for (const Camera& camera : cameras) {
        const std::string& address = addresses[static_cast<std::size_t>(camera.index)];
        const std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
        std::cout << "camera " << camera.number << " \"" << camera.name << "\" onvif http://" << host << ":"
                  << ports[static_cast<std::size_t>(camera.index)] << DeviceServicePath;
        for (const StreamProfile& profile : streams.profiles)
            std::cout << " " << profile.token << " rtsp://" << host << ":" << rtsp.port()
                      << camera.streamPath(profile);
        std::cout << "\n";
    }
    if (discovery)
        std::cout << "discovery udp " << discovery->port() << "\n";
    std::cout.flush();
    if (discovery)
        discovery->hello();

    g_main_loop_run(loop);
    g_source_remove(stopAsked);
    g_main_loop_unref(loop);
    if (!rtsp.stop(RtspCloseLimit))
        endNow("camsim: RTSP clients did not close in time; ended at once\n");
    discovery.reset(); // Bye
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "audit") {
        gst_init(nullptr, nullptr);
        const int status = runAudit(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
        gst_deinit();
        return status;
    }
    if (argc > 1 && std::string(argv[1]) == "site")
        return runSite(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    if (argc > 1 && std::string(argv[1]) == "verdict")
        return runVerdict(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    CamsimOptions options;
    try {
        options = parseCamsimOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "camsim: " << error.what() << "\n\n" << camsimUsage();
        return 2;
    }
    if (options.help) {
        std::cout << camsimUsage();
        return 0;
    }
    gst_init(nullptr, nullptr);
    std::optional<StopSignals> stopSignals; // serving only: writing frames ends at a signal as any program
    int status = 1;
    try {
        const StreamSetup streams = StreamSetup::make(options.streams, options.codec, options.audio);
        if (options.writeFrames.empty())
            status = serve(options, streams, stopSignals.emplace());
        else
            status = writeFrames(options, streams);
    } catch (const std::exception& error) {
        std::cerr << "camsim: " << error.what() << "\n";
    }
    // Everything of GStreamer is released by now; this frees what it keeps.
    gst_deinit();
    if (stopSignals)
        stopSignals->finish();
    return status;
}
