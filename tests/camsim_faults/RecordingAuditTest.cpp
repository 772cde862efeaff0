// Recordings made by ffmpeg (a recorder written by others) with -c copy of a
// camsim stream, audited by camsim audit: a network cut during the recording
// is one gap, exactly the frames the truth says the camera swallowed, named
// after the cut; a recording without a fault has none; a folder of segments
// reads as one recording; a recording stripped of the SEI stamps is read
// from the numbers in its pictures to the same result. A file that is no video, or is cut short, is an
// error of its own. Recordings last a few seconds, not tens: the gap depends
// on the cut alone, so a longer one would show nothing more.
#include "CamsimProcess.h"
#include "OnvifRequest.h"
#include "TiedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string withAccount(const std::string& uri)
{
    return "rtsp://root:wren@" + uri.substr(std::string("rtsp://").size());
}

// ffmpeg recording `uri` with `output` arguments, telling its progress.
class Recorder {
public:
    Recorder(const std::string& uri, const std::vector<std::string>& output, const fs::path& progress)
        : progress_(progress)
    {
        std::vector<std::string> args{"-nostdin", "-loglevel", "error",    "-rtsp_transport", "tcp", "-i", uri,
                                      "-c",       "copy",      "-progress", progress.string(), "-stats_period", "0.2",
                                      "-y"};
        args.insert(args.end(), output.begin(), output.end());
        const int null = open("/dev/null", O_WRONLY);
        pid_ = startTiedChild("/usr/bin/ffmpeg", args, null, null);
        close(null);
    }
    ~Recorder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Its exit status once it ends within `limit`; -1 when it does not.
    int finish(std::chrono::milliseconds limit)
    {
        int status = -1;
        const bool ended = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The frames it has written so far, as its progress says.
    int framesWritten() const
    {
        std::ifstream in(progress_);
        int frames = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("frame=", 0) == 0)
                frames = std::atoi(line.c_str() + 6);
        return frames;
    }

private:
    const fs::path progress_;
    pid_t pid_ = -1;
};

struct Silence {
    long long first = -1, last = -1;
};

// The frames of the main stream the truth says a silence swallowed.
Silence silenceOf(const std::string& truth)
{
    std::ifstream in(truth);
    const std::regex line(".*\"silence\": \\{\"first\": ([0-9]+), \"last\": ([0-9]+)\\}, \"profile\": \"main\".*");
    std::smatch match;
    Silence silence;
    for (std::string text; std::getline(in, text);)
        if (std::regex_match(text, match, line))
            silence = {std::stoll(match[1]), std::stoll(match[2])};
    return silence;
}

struct RecordingCase {
    const char* name;
    std::vector<std::string> output; // after the input; the path given as "{}"
    const char* path;                // the recording: a file, or a folder made first
    bool cut;
};

class RecordingAudit : public testing::TestWithParam<RecordingCase> {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("camsim-audit-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        truth = (dir / "truth.jsonl").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string truth;
};

TEST_P(RecordingAudit, GapsAreTheFramesTheCameraSwallowed)
{
    const RecordingCase& c = GetParam();
    const fs::path recording = dir / c.path;
    std::vector<std::string> output;
    for (std::string arg : c.output) {
        if (const auto at = arg.find("{}"); at != std::string::npos)
            arg.replace(at, 2, recording.string());
        output.push_back(arg);
    }
    if (output.back().find('%') != std::string::npos)
        fs::create_directories(recording);
    {
        CamsimProcess camsim(1, {"--truth", truth});
        Recorder ffmpeg(withAccount(camsim.camera(0).mainUri), output, dir / "progress");
        if (c.cut) {
            // Cut once the recorder has written about a second of frames.
            ASSERT_TRUE(waitFor([&] { return ffmpeg.framesWritten() >= 25; }, 20s));
            HttpCall call;
            call.path = "/camsim/fault?kind=network-cut&seconds=2";
            call.contentType = "text/plain";
            ASSERT_EQ(withDigest(camsim.onvifPort(), call).status, 200);
        }
        ASSERT_EQ(ffmpeg.finish(30s), 0);
    }

    if (std::string(c.name).find("without_stamps") != std::string::npos) {
        std::ifstream in(recording, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(bytes.find("\xc4\xa1\x5e\x3d\x9b\x70\x4f\x6a"), std::string::npos) << "a stamp is still there";
    }
    const auto audit = CamsimProcess::run({"audit", recording.string(), "--truth", truth});
    const std::regex summary("[\\s\\S]*\\{\"summary\": \\{\"frames\": ([0-9]+), \"gaps\": ([0-9]+), .*\"unexplained\": 0\\}\\}\n$");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(audit.out, match, summary)) << audit.out << audit.err;
    EXPECT_GT(std::stoi(match[1]), 25 * 3);
    if (!c.cut) {
        EXPECT_EQ(audit.status, 0) << audit.out;
        EXPECT_EQ(match[2], "0");
        return;
    }
    EXPECT_EQ(audit.status, 1) << audit.out;
    const Silence silence = silenceOf(truth);
    ASSERT_GE(silence.first, 0) << "the truth tells of no silence";
    // Two seconds at 25 frames a second, give or take the frame the cut fell in.
    EXPECT_NEAR(double(silence.last - silence.first + 1), 50, 1);
    const std::string gap = "{\"gap\": {\"first\": " + std::to_string(silence.first) + ", \"last\": "
        + std::to_string(silence.last) + ", \"frames\": " + std::to_string(silence.last - silence.first + 1);
    EXPECT_EQ(audit.out.rfind(gap, 0), 0u) << audit.out;
    EXPECT_NE(audit.out.find("\"fault\": \"network-cut\"}}"), std::string::npos) << audit.out;
    EXPECT_EQ(match[2], "1");
}

INSTANTIATE_TEST_SUITE_P(
    Recorders, RecordingAudit,
    testing::Values(RecordingCase{"mkv_cut", {"-t", "6", "{}"}, "recording.mkv", true},
                    RecordingCase{"mp4_whole", {"-t", "4", "{}"}, "recording.mp4", false},
                    // The stamps stripped as a recorder might: the numbers drawn in the pictures say the same.
                    RecordingCase{"mkv_without_stamps_cut",
                                  {"-t", "6", "-bsf:v", "filter_units=remove_types=6", "{}"},
                                  "recording.mkv",
                                  true},
                    RecordingCase{"ts_segments_cut",
                                  {"-t", "6", "-f", "segment", "-segment_time", "2", "{}/part%03d.ts"},
                                  "segments",
                                  true}),
    [](const testing::TestParamInfo<RecordingCase>& info) { return std::string(info.param.name); });

// What cannot be read as a recording of camsim is told apart (status 2),
// with a reason, and nothing crashes.
TEST(RecordingAuditInput, UnreadableRecordingsAreErrors)
{
    const fs::path dir = fs::temp_directory_path() / ("camsim-audit-bad-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "empty");
    const fs::path whole = dir / "whole.mp4", cut = dir / "cut.mp4", text = dir / "notes.mp4";
    {
        CamsimProcess camsim(1);
        Recorder ffmpeg(withAccount(camsim.camera(0).mainUri), {"-t", "2", whole.string()}, dir / "progress");
        ASSERT_EQ(ffmpeg.finish(30s), 0);
    }
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    std::ofstream(text) << "not a video\n";

    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"audit", cut.string()}, "cut.mp4"},
        {{"audit", text.string()}, "notes.mp4"},
        {{"audit", (dir / "missing.mkv").string()}, "no such file"},
        {{"audit", (dir / "empty").string()}, "an empty folder"},
        {{"audit"}, "usage"},
        {{"audit", whole.string(), "--camera", "0"}, "--camera"},
        {{"audit", whole.string(), "--truth", (dir / "missing.jsonl").string()}, "cannot read the truth file"},
        {{"audit", whole.string(), "--loud"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const auto run = CamsimProcess::run(c.args);
        EXPECT_EQ(run.status, 2) << c.args.back() << run.out;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // The whole recording, from another camera's point of view, has no frame to judge.
    const auto other = CamsimProcess::run({"audit", whole.string(), "--camera", "2"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("no frame of camera 2"), std::string::npos) << other.err;
    fs::remove_all(dir);
}

} // namespace
