// The streaming player on one camsim stream of the main profile, drawing on
// a virtual display (Xvfb, the xcb platform), against:
// - the same decoding and scaling to the player's place in a program of its
//   own (player_pipeline_baseline): the processor time of playing a fixed
//   number of frames, from the first frame on; and the time from AddCamera
//   and Playing to the first frame drawn, against the pipeline's start to its
//   first decoded frame;
// - the viewer a tester would use instead, gst-launch-1.0 rtspsrc ! decodebin
//   ! videoconvert ! videoscale ! ximagesink at the same size on the same
//   display: its processor time over the same stretch of the stream (the
//   frames at 25 a second), from its first frame on.
// Processor times are the processes' own (getrusage, /proc). Every side
// starts warm: the player has shown a camera before the runs (the stream
// module loaded, the plugin registry read), the baseline has played a frame
// before it is measured, the viewer's plugins have been loaded by an earlier
// start. Sides take turns going first; the ratios are of medians. Any side
// failing fails the run. A smoke run (ORVANE_BENCH_SMOKE=1) plays a few frames once.
#include "AddCameraArgs.h"
#include "CamsimProcess.h"
#include "ChildProgram.h"
#include "PlayerBinding.h"
#include "RatioReport.h"
#include "StoppedProgram.h"
#include "StreamingPlayer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int DefaultFrames = 250; // ten seconds of the main profile, after the first frame
constexpr int DefaultRuns = 5;
constexpr int MainFramesPerSecond = 25;
const std::string Account = "root";

using Clock = std::chrono::steady_clock;

double processorMsOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct Sample {
    double firstMs = 0; // to the first frame on show
    double cpuMs = 0;   // over the frames after it
};

// A password of this run only, for camsim's one account: the viewer takes
// it on its command line, where every user of the machine can read it.
std::string throwawayPassword()
{
    std::random_device random;
    std::string password = "bench-";
    for (int i = 0; i < 16; ++i)
        password += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    return password;
}

// A virtual display of its own, chosen by the server (-displayfd), for the
// player and the viewer alike.
class VirtualDisplay {
public:
    VirtualDisplay()
        : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"})
    {
        const std::string number = server_.readLine(std::chrono::seconds(30));
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        name_ = ":" + number;
    }
    const std::string& name() const { return name_; }

private:
    StoppedProgram server_;
    std::string name_;
};

// The player, telling when a picture has been painted.
class PaintedPlayer : public StreamingPlayer {
public:
    PaintedPlayer() : StreamingPlayer(StreamingSettings{}) {}
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        StreamingPlayer::paintEvent(event);
        if (painted && picturesShown() > 0)
            painted();
    }
};

class PlayerSide {
public:
    PlayerSide(const CamsimProcess& camsim, std::string password) : camsim_(camsim), password_(std::move(password))
    {
        // The size of the console's place for the player.
        player_.resize(player_.sizeHint());
        player_.show();
    }

    // From the add to the first picture painted; then `frames` more pictures.
    std::optional<Sample> play(int frames)
    {
        Sample sample;
        const auto start = Clock::now();
        add();
        binding_.setPlaying(true);
        const bool first = runUntil([&](const std::function<void()>& done) { player_.painted = done; });
        player_.painted = nullptr;
        if (!first)
            return failed("no picture came");
        sample.firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        const double before = processorMsOfThisProcess();
        const std::uint64_t from = player_.picturesShown();
        double after = 0;
        const bool all = runUntil([&](const std::function<void()>& done) {
            QObject::connect(&player_, &StreamingPlayer::pictureShown, &loop_, [&, done] {
                if (player_.picturesShown() - from == static_cast<std::uint64_t>(frames)) {
                    after = processorMsOfThisProcess();
                    done();
                }
            });
        });
        QObject::disconnect(&player_, &StreamingPlayer::pictureShown, &loop_, nullptr);
        frameSize_ = player_.picture().size();
        remove();
        if (!all)
            return failed("the stream stopped early");
        sample.cpuMs = after - before;
        return sample;
    }

    // The size the pictures are drawn at: that of the frames handed over.
    QSize frameSize() const { return frameSize_; }

private:
    void add()
    {
        AddCameraArgs camera;
        camera.connectType = AddCameraArgs::ConnectCamera;
        camera.deviceLib = "di_DLinkCam3";
        camera.networkIP = "127.0.0.1";
        camera.networkPort = camsim_.onvifPort();
        camera.channel = 1;
        camera.out = &cameraNumber_;
        camera.account = Account;
        camera.password = password_;
        binding_.addCamera(camera);
    }

    // Serves the window's events until the hook given to `arm` is called,
    // or a minute passes; whether it was called.
    bool runUntil(const std::function<void(const std::function<void()>& done)>& arm)
    {
        bool reached = false;
        arm([&] {
            reached = true;
            loop_.quit();
        });
        // A timer of this call's own: one left behind would end a later wait.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop_, &QEventLoop::quit);
        limit.start(std::chrono::minutes(1));
        loop_.exec();
        return reached;
    }

    std::optional<Sample> failed(const char* what)
    {
        std::fprintf(stderr, "the player: %s (%s)\n", what, player_.statusLine().toUtf8().constData());
        remove();
        return std::nullopt;
    }

    // The player keeps a removed camera's stream until its events are next
    // served (an add that follows at once takes it back): serve them, so the
    // session ends now.
    void remove()
    {
        binding_.removeCameras();
        QCoreApplication::processEvents();
    }

    const CamsimProcess& camsim_;
    const std::string password_;
    PaintedPlayer player_;
    PlayerBinding binding_{player_};
    std::int16_t cameraNumber_ = 0;
    QEventLoop loop_;
    QSize frameSize_;
};

// The baseline, warmed first; measured once camsim has let go of the
// warm-up's session.
std::optional<Sample> baselineOnce(const CamsimProcess& camsim, const std::string& password, int frames, QSize size)
{
    ChildProgram baseline({PIPELINE_BASELINE_PATH, camsim.camera(0).mainUri, Account, std::to_string(frames),
                           std::to_string(size.width()), std::to_string(size.height())});
    baseline.write(password + "\n");
    const bool warm = baseline.readLine() == "warm";
    if (warm) {
        waitUntilIdle(camsim.pid());
        baseline.write("go\n");
    }
    const ChildRun run = baseline.finish();
    Sample sample;
    long long microseconds = 0, counted = 0;
    if (!warm || !run.succeeded
        || std::sscanf(run.out.c_str(), "first_ms %lf cpu_us %lld frames %lld", &sample.firstMs, &microseconds, &counted)
            != 3
        || counted != frames) {
        std::fprintf(stderr, "the baseline failed: %s\n", run.out.c_str());
        return std::nullopt;
    }
    sample.cpuMs = static_cast<double>(microseconds) / 1000.0;
    return sample;
}

// The viewer's processor time over the time the frames take, from its first
// frame on: gst-launch tells (-v) when caps first reach its sink.
std::optional<double> viewerOnce(const CamsimProcess& camsim, const std::string& password, int frames, QSize size)
{
    const std::string caps = "video/x-raw,width=" + std::to_string(size.width())
        + ",height=" + std::to_string(size.height());
    StoppedProgram viewer({"gst-launch-1.0", "-v", "rtspsrc", "location=" + camsim.camera(0).mainUri,
                           "user-id=" + Account, "user-pw=" + password, "protocols=tcp", "latency=0", "!",
                           "decodebin", "!", "videoconvert", "!", "videoscale", "!", caps, "!", "ximagesink"});
    for (std::string line = viewer.readLine(std::chrono::seconds(30));; line = viewer.readLine(std::chrono::seconds(30))) {
        if (line.empty()) {
            std::fprintf(stderr, "the viewer showed no frame\n");
            return std::nullopt;
        }
        if (line.find("GstXImageSink") != std::string::npos && line.find("caps = ") != std::string::npos)
            break;
    }
    const double before = processorMs(viewer.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * frames / MainFramesPerSecond));
    const double after = processorMs(viewer.pid());
    viewer.stop();
    return after - before;
}

} // namespace

// Usage: player_bench [frames per run] [runs]
int main(int argc, char** argv)
{
    stayOnThisProcessor(); // camsim, the display, the player and the other sides on one processor
    const bool smoke = benchSmoke();
    const int Frames = argc > 1 ? std::stoi(argv[1]) : smoke ? 25 : DefaultFrames;
    const int Runs = argc > 2 ? std::stoi(argv[2]) : smoke ? 1 : DefaultRuns;
    try {
        const VirtualDisplay display;
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        QApplication app(argc, argv);

        const std::string password = throwawayPassword();
        char passwordFile[] = "/tmp/player-bench-XXXXXX";
        const int file = mkstemp(passwordFile);
        if (file < 0 || write(file, (password + "\n").data(), password.size() + 1) != static_cast<ssize_t>(password.size() + 1))
            throw std::runtime_error("cannot write the password file");
        close(file);
        CamsimProcess camsim(1, {"--password-file", passwordFile});
        unlink(passwordFile);

        PlayerSide player(camsim, password);
        if (!player.play(1))
            throw std::runtime_error("the player's warm-up failed");
        const QSize size = player.frameSize();
        waitUntilIdle(camsim.pid());
        if (!baselineOnce(camsim, password, 1, size) || !viewerOnce(camsim, password, MainFramesPerSecond, size))
            throw std::runtime_error("the warm-up failed");

        std::vector<double> oursFirst, baseFirst, oursCpu, baseCpu, viewerCpu;
        for (int run = 0; run < Runs; ++run)
            for (int turn = 0; turn < 3; ++turn) {
                const int side = (turn + run) % 3;
                waitUntilIdle(camsim.pid()); // the last session gone, the next one starts afresh
                if (side == 0) {
                    const auto sample = player.play(Frames);
                    if (!sample)
                        throw std::runtime_error("the player failed");
                    oursFirst.push_back(sample->firstMs);
                    oursCpu.push_back(sample->cpuMs);
                    std::printf("run %d player: first frame %.0f ms, %.0f ms processor\n", run + 1, sample->firstMs,
                                sample->cpuMs);
                } else if (side == 1) {
                    const auto sample = baselineOnce(camsim, password, Frames, size);
                    if (!sample)
                        throw std::runtime_error("the baseline failed");
                    baseFirst.push_back(sample->firstMs);
                    baseCpu.push_back(sample->cpuMs);
                    std::printf("run %d pipeline alone: first frame %.0f ms, %.0f ms processor\n", run + 1,
                                sample->firstMs, sample->cpuMs);
                } else {
                    const auto cpu = viewerOnce(camsim, password, Frames, size);
                    if (!cpu)
                        throw std::runtime_error("the viewer failed");
                    viewerCpu.push_back(*cpu);
                    std::printf("run %d gst-launch viewer: %.0f ms processor\n", run + 1, *cpu);
                }
                std::fflush(stdout);
            }
        std::printf("frames measured per run: %d of 640x480 drawn at %dx%d on %s, runs each: %d\n", Frames,
                    size.width(), size.height(), display.name().c_str(), Runs);
        const bool cpu = printRatio("player processor time on the main stream, against the same decoding and scaling "
                                    "to its place alone",
                                    median(oursCpu), median(baseCpu), "ms", 1.10);
        const bool viewer = printRatio("player processor time on the main stream, against gst-launch-1.0 rtspsrc ! "
                                       "decodebin ! videoconvert ! videoscale ! ximagesink at the same size",
                                       median(oursCpu), median(viewerCpu), "ms", 0.90);
        const bool first = printRatio("AddCamera and Playing to the first frame drawn, against the pipeline's start "
                                      "to its first frame",
                                      median(oursFirst), median(baseFirst), "ms", 1.15);
        return cpu && viewer && first ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "player_bench: %s\n", error.what());
        return 1;
    }
}
