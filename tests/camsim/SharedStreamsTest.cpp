// camsim with --shared-streams: a hundred cameras watched at once by as
// many ffmpeg processes (independent RTSP clients, over UDP and TCP), each
// decoding from its first frame on; every camera shows the common view and
// stamps its frames as camera 0; a camera's own fault leaves the others'
// streams alone.
#include "CamsimProcess.h"
#include "FrameStamp.h"
#include "OnvifRequest.h"
#include "PictureReading.h"
#include "RtspViewer.h"
#include "Scene.h"
#include "TextOf.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

std::string withAccount(const std::string& uri)
{
    return "rtsp://root:wren@" + uri.substr(std::string("rtsp://").size());
}

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What ffmpeg said of a stream, less its lines of a local UDP port already
// taken: it starts at a random even port and tries the next pair, so a port
// held by any other socket on the machine is no fault of the stream.
std::string streamComplaints(const fs::path& file)
{
    std::ifstream in(file);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("bind failed: Address already in use") == std::string::npos)
            kept += line + "\n";
    return kept;
}

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("camsim-shared-" + std::to_string(getpid())))
    {
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

constexpr int Watched = 100;
constexpr int FramesEach = 25; // a second of the main profile

// Every camera's main stream played by an ffmpeg of its own at once, half
// over UDP, half interleaved in TCP, each decoding its first second: no
// decoding error (a stream that began without a key frame, or lost its
// parameter sets, makes ffmpeg's decoder complain), and every frame there.
TEST(SharedStreams, AHundredCamerasWatchedAtOnceEachDecodeFromTheFirstFrame)
{
    CamsimProcess camsim(Watched, {"--shared-streams"});
    EXPECT_EQ(camsim.firstLine(), "camsim: 100 cameras, shared streams");
    const Folder folder;
    std::string script;
    for (int k = 0; k < Watched; ++k) {
        const std::string name = (folder.path / std::to_string(k)).string();
        script += "(timeout 60 ffmpeg -nostdin -v error -rtsp_transport " + std::string(k % 2 ? "tcp" : "udp")
            + " -i '" + withAccount(camsim.camera(k).mainUri) + "' -frames:v " + std::to_string(FramesEach)
            + " -f framecrc - > '" + name + ".out' 2> '" + name + ".err'; echo $? > '" + name + ".rc') &\n";
    }
    commandOutput(script + "wait\n");
    for (int k = 0; k < Watched; ++k) {
        const fs::path name = folder.path / std::to_string(k);
        SCOPED_TRACE("camera " + std::to_string(k + 1));
        EXPECT_EQ(fileText(name.string() + ".rc"), "0\n");
        EXPECT_EQ(streamComplaints(name.string() + ".err"), "");
        int frames = 0;
        std::ifstream out(name.string() + ".out");
        for (std::string line; std::getline(out, line);)
            frames += !line.empty() && line[0] != '#';
        EXPECT_EQ(frames, FramesEach);
    }
}

// Two cameras show the common view at its home position (its landmarks,
// not their own scenes'), and what they carry is stamped camera 0.
TEST(SharedStreams, CamerasShowTheCommonViewStampedAsCameraZero)
{
    CamsimProcess camsim(2, {"--shared-streams"});
    const Scene common(-1);
    for (int k = 0; k < 2; ++k) {
        RtspViewer viewer(camsim.camera(k).mainUri);
        const auto picture = viewer.next();
        ASSERT_TRUE(picture) << viewer.error();
        const auto seen = sightings(*picture, common, PtzPosition{});
        ASSERT_FALSE(seen.empty());
        for (const Sighting& sighting : seen)
            EXPECT_TRUE(sighting.matches) << "camera " << k + 1 << ": " << sighting.describe();
    }
    const Folder folder;
    const fs::path copy = folder.path / "copy.h264";
    commandOutput("timeout 30 ffmpeg -nostdin -v error -rtsp_transport tcp -i '" + withAccount(camsim.camera(1).subUri)
                  + "' -c copy -frames:v 3 -f h264 '" + copy.string() + "'");
    const std::string coded = fileText(copy);
    const auto stamp =
        findFrameStamp(VideoCodec::H264, reinterpret_cast<const std::uint8_t*>(coded.data()), coded.size());
    ASSERT_TRUE(stamp) << coded.size() << " bytes, no frame stamp";
    EXPECT_EQ(stamp->camera, 0);
    EXPECT_EQ(stamp->profile, 1);
}

// A stall of camera 2 silences its session only: camera 1's pictures keep
// coming meanwhile, and camera 2's come again after it.
TEST(SharedStreams, AStallOfOneCameraLeavesTheOthersPlaying)
{
    CamsimProcess camsim(2, {"--shared-streams"});
    RtspViewer first(camsim.camera(0).subUri), second(camsim.camera(1).subUri);
    ASSERT_TRUE(first.next());
    ASSERT_TRUE(second.next());
    HttpCall call;
    call.path = "/camsim/fault?kind=stall&seconds=2";
    call.contentType = "text/plain";
    ASSERT_EQ(withDigest(camsim.onvifPort(1), call).status, 200);
    while (second.next(300ms)) {
    } // what was on its way
    int firstPictures = 0;
    const auto until = std::chrono::steady_clock::now() + 1s;
    bool secondSilent = true;
    while (std::chrono::steady_clock::now() < until) {
        firstPictures += first.next(100ms) ? 1 : 0;
        secondSilent = secondSilent && !second.next(1ms);
    }
    EXPECT_GE(firstPictures, 10) << "camera 1 stopped with camera 2";
    EXPECT_TRUE(secondSilent) << "camera 2 went on during its stall";
    EXPECT_TRUE(second.next(5s)) << "camera 2 never came back";
}

} // namespace
