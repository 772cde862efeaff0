// The streaming player on one camsim stream of the main profile, against the
// floor of the same pipeline in a program of its own (player_pipeline_baseline):
// - the processor time of playing a fixed number of frames, from the first
//   frame on: what is left over the floor is the cost of our drawing;
// - the time from AddCamera and Playing to the first frame drawn, against
//   the pipeline's start to its first decoded frame.
// Both sides start warm: the player has shown a camera once before the runs
// (the stream module loaded, the plugin registry read), the baseline has
// played a frame before it is measured. Sides alternate
// which goes first; the ratios are of medians. Either side failing fails
// the run.
#include "AddCameraArgs.h"
#include "CamsimProcess.h"
#include "ChildProgram.h"
#include "PlayerBinding.h"
#include "RatioReport.h"
#include "StreamingPlayer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int DefaultFrames = 250; // ten seconds of the main profile, after the first frame
constexpr int DefaultRuns = 5;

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
    explicit PlayerSide(const CamsimProcess& camsim) : camsim_(camsim)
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
        binding_.removeCameras();
        if (!all)
            return failed("the stream stopped early");
        sample.cpuMs = after - before;
        return sample;
    }

    QSize size() const { return player_.size(); }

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
        camera.account = "root";
        camera.password = "wren";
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
        binding_.removeCameras();
        return std::nullopt;
    }

    const CamsimProcess& camsim_;
    PaintedPlayer player_;
    PlayerBinding binding_{player_};
    std::int16_t cameraNumber_ = 0;
    QEventLoop loop_;
};

// The baseline, warmed first; measured once camsim has let go of the
// warm-up's session.
std::optional<Sample> baselineOnce(const CamsimProcess& camsim, int frames)
{
    ChildProgram baseline({PIPELINE_BASELINE_PATH, camsim.camera(0).mainUri, "root", std::to_string(frames)});
    baseline.write("wren\n");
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

} // namespace

// Usage: player_bench [frames per run] [runs]
int main(int argc, char** argv)
{
    stayOnThisProcessor(); // camsim, the player and the baseline on one processor
    QApplication app(argc, argv);
    const int Frames = argc > 1 ? std::stoi(argv[1]) : DefaultFrames;
    const int Runs = argc > 2 ? std::stoi(argv[2]) : DefaultRuns;
    try {
        CamsimProcess camsim(1);
        PlayerSide player(camsim);
        if (!player.play(1) || !baselineOnce(camsim, 1))
            throw std::runtime_error("the warm-up failed");
        std::vector<double> oursFirst, baseFirst, oursCpu, baseCpu;
        for (int run = 0; run < Runs; ++run)
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (run % 2 == 0);
                waitUntilIdle(camsim.pid()); // the last session gone, the next one starts afresh
                const auto sample = oursNow ? player.play(Frames) : baselineOnce(camsim, Frames);
                if (!sample)
                    throw std::runtime_error(oursNow ? "the player failed" : "the baseline failed");
                (oursNow ? oursFirst : baseFirst).push_back(sample->firstMs);
                (oursNow ? oursCpu : baseCpu).push_back(sample->cpuMs);
                std::printf("run %d %s: first frame %.0f ms, %.0f ms processor\n", run + 1,
                            oursNow ? "player" : "pipeline alone", sample->firstMs, sample->cpuMs);
            }
        std::printf("frames measured per run: %d of 640x480 drawn into %dx%d, runs each: %d\n", Frames,
                    player.size().width(), player.size().height(), Runs);
        const bool cpu = printRatio("player processor time on the main stream, against the same pipeline alone",
                                    median(oursCpu), median(baseCpu), "ms", 1.15);
        const bool first = printRatio("AddCamera and Playing to the first frame drawn, against the pipeline's start "
                                      "to its first frame",
                                      median(oursFirst), median(baseFirst), "ms", 1.2);
        return cpu && first ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "player_bench: %s\n", error.what());
        return 1;
    }
}
