// What camsim reads from outside for its faults and its audit, on its own:
// schedule lines and fault requests, the frame stamp in an access unit, and
// the audit's reading of a run of frame numbers.
#include "FaultSchedule.h"
#include "FrameAudit.h"
#include "FrameRenderer.h"
#include "FrameStamp.h"
#include "PictureCounter.h"
#include "Scene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct BadInput {
    const char* text;
    const char* error; // part of the message
};

// Each input refused by `read` with std::invalid_argument naming its reason.
template <std::size_t N, typename Read>
void expectRefused(const BadInput (&cases)[N], Read&& read)
{
    for (const BadInput& bad : cases) {
        try {
            read(bad.text);
            ADD_FAILURE() << bad.text << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(bad.error), std::string::npos) << error.what();
        }
    }
}

TEST(FaultInput, ScheduleReadsKindsValuesAndRepeats)
{
    const auto planned = readFaultSchedule("# comment\n\n 5 2 network-cut 3\n10 1 clock-jump 4 by=-3600 every 60\n"
                                           "0 3 event-storm 2 rate=50\n",
                                           3);
    ASSERT_EQ(planned.size(), 3u);
    EXPECT_EQ(planned[0].at, 5);
    EXPECT_EQ(planned[0].request.camera, 1);
    EXPECT_EQ(planned[0].request.kind, FaultKind::NetworkCut);
    EXPECT_EQ(planned[0].request.seconds, 3);
    EXPECT_EQ(planned[0].every, 0);
    EXPECT_EQ(planned[1].request.values.at("by"), -3600);
    EXPECT_EQ(planned[1].every, 60);
    EXPECT_EQ(planned[2].request.values.at("rate"), 50);
}

TEST(FaultInput, MalformedScheduleLinesAreNamedByNumber)
{
    const BadInput cases[] = {
        {"1 1 meltdown 5", "line 2: unknown fault kind \"meltdown\""},
        {"1 4 reboot 5", "line 2: no camera 4"},
        {"1 0 reboot 5", "line 2: no camera 0"},
        {"1 1 reboot 0", "line 2: SECONDS must be from 1 to 3600"},
        {"1 1 reboot 3601", "line 2: SECONDS"},
        {"-1 1 reboot 5", "line 2: AT must be"},
        {"1 1 reboot", "line 2: needs AT CAMERA KIND SECONDS"},
        {"1 1 clock-jump 5", "line 2: clock-jump needs by=SECONDS"},
        {"1 1 clock-jump 5 by=0", "line 2: by must be"},
        {"1 1 reboot 5 by=10", "line 2: reboot takes no value \"by\""},
        {"1 1 event-storm 5 rate=100000", "line 2: rate must be"},
        {"1 1 stream-change 5 width=100", "line 2: width must be a multiple of 8"},
        {"1 1 stream-change 5 height=2161", "line 2: height must be even"},
        {"1 1 reboot 5 every 5", "line 2: every needs a PERIOD longer"},
        {"1 1 reboot 5 every 10 x=1", "line 2: every needs one PERIOD, last"},
        {"1 1 reboot 5 loud", "line 2: \"loud\" is neither"},
    };
    expectRefused(cases, [](const std::string& text) { readFaultSchedule("1 1 reboot 5\n" + text + "\n", 3); });
    EXPECT_THROW(readFaultSchedule(std::string(2000, '1') + "\n", 3), std::invalid_argument);
    EXPECT_THROW(readFaultScheduleFile("/nonexistent/schedule", 3), std::runtime_error);
}

TEST(FaultInput, FaultRequestsAreCheckedAsTheScheduleIs)
{
    const FaultRequest storm = readFaultQuery("kind=event-storm&seconds=2", 0, 1);
    EXPECT_EQ(storm.values.at("rate"), 10); // the default
    EXPECT_EQ(readFaultQuery("seconds=2&kind=clock-jump&by=+30", 0, 1).values.at("by"), 30);
    const BadInput cases[] = {
        {"kind=reboot", "seconds is missing"},
        {"seconds=5", "kind is missing"},
        {"kind=nap&seconds=5", "unknown fault kind"},
        {"kind=reboot&seconds=99999999999999999999", "seconds must be"},
        {"kind=reboot&seconds=5&seconds", "is not NAME=VALUE"},
        {"kind=stall&seconds=5&rate=3", "stall takes no value"},
        {"kind=stall&seconds=5&a=1&b=1&c=1&d=1&e=1&f=1&g=1&h=1&i=1", "too many values"},
    };
    expectRefused(cases, [](const std::string& text) { readFaultQuery(text, 0, 1); });
    EXPECT_THROW(readFaultQuery("kind=reboot&seconds=5", 1, 1), std::invalid_argument);
}

// A stamp whose fields hold runs of zero bytes needs emulation prevention
// in the NAL unit; it reads back the same from start codes and from
// length-prefixed units, beside other NAL units.
TEST(FaultInput, FrameStampSurvivesEmulationPreventionAndBothForms)
{
    for (const VideoCodec codec : {VideoCodec::H264, VideoCodec::H265}) {
        const FrameStamp stamp{1, 0, 25, 0x00000100, 0x0000000000000003ULL, 1'797'558'090'306};
        const std::string sei = frameStampNal(codec, stamp);
        ASSERT_NE(sei.find(std::string("\0\0\3", 3), 4), std::string::npos) << "no emulation prevention needed";
        const std::string slice = codec == VideoCodec::H265 ? std::string("\0\0\0\1\x26\x01\xaf\x00\x00\x01", 10)
                                                            : std::string("\0\0\0\1\x65\x88\x84\x00", 8);
        const std::string unit = sei + slice;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(unit.data());
        EXPECT_EQ(findFrameStamp(codec, bytes, unit.size()), stamp);
        EXPECT_EQ(firstPictureOffset(codec, bytes, unit.size()), sei.size());

        // The same units with 4-byte lengths, as MP4 holds them.
        std::string prefixed;
        for (const std::string& nal : {sei.substr(4), slice.substr(4)}) {
            const auto length = static_cast<std::uint32_t>(nal.size());
            prefixed += {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
            prefixed += nal;
        }
        EXPECT_EQ(findFrameStamp(codec, reinterpret_cast<const std::uint8_t*>(prefixed.data()), prefixed.size(), 4),
                  stamp);
        // Cut anywhere before its last byte (the stop bit), nothing is read
        // past the end and no stamp is made up.
        for (std::size_t size = 0; size + 1 < sei.size(); ++size)
            EXPECT_FALSE(findFrameStamp(codec, bytes, size)) << size;
    }
    // Another's user data under another UUID is not a stamp.
    std::string other = frameStampNal(VideoCodec::H264, {});
    other[8] ^= 0x40;
    EXPECT_FALSE(findFrameStamp(VideoCodec::H264, reinterpret_cast<const std::uint8_t*>(other.data()), other.size()));
}

std::vector<FrameStamp> frames(std::initializer_list<std::uint64_t> numbers, std::uint32_t boot = 7,
                               std::int64_t clockAtZero = 1'000'000)
{
    std::vector<FrameStamp> stamps;
    for (const std::uint64_t number : numbers)
        stamps.push_back({1, 0, 25, boot, number, clockAtZero + static_cast<std::int64_t>(number) * 40});
    return stamps;
}

TEST(FaultInput, AuditFindsGapsRepeatsAndDisorderToTheFrame)
{
    struct Case {
        const char* name;
        std::vector<FrameStamp> stamps;
        std::string expected;
    };
    const Case cases[] = {
        {"whole", frames({10, 11, 12, 13}),
         R"({"summary": {"frames": 4, "gaps": 0, "missing": 0, "repeated": 0, "out_of_order": 0, "unexplained": 0}})"
         "\n"},
        {"two gaps", frames({10, 11, 15, 16, 18}),
         "{\"gap\": {\"first\": 12, \"last\": 14, \"frames\": 3, \"seconds\": 0.120, \"fault\": null}}\n"
         "{\"gap\": {\"first\": 17, \"last\": 17, \"frames\": 1, \"seconds\": 0.040, \"fault\": null}}\n"
         R"({"summary": {"frames": 5, "gaps": 2, "missing": 4, "repeated": 0, "out_of_order": 0, "unexplained": 2}})"
         "\n"},
        {"repeated run", frames({10, 11, 12, 11, 12, 13}),
         "{\"repeated\": {\"first\": 11, \"last\": 12, \"frames\": 2, \"seconds\": 0.080}}\n"
         R"({"summary": {"frames": 6, "gaps": 0, "missing": 0, "repeated": 2, "out_of_order": 0, "unexplained": 0}})"
         "\n"},
        // A late frame fills its place: it is out of order, not missing.
        {"late frame", frames({10, 12, 13, 11, 14}),
         "{\"out_of_order\": {\"first\": 11, \"last\": 11, \"frames\": 1, \"seconds\": 0.040}}\n"
         R"({"summary": {"frames": 5, "gaps": 0, "missing": 0, "repeated": 0, "out_of_order": 1, "unexplained": 0}})"
         "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auditLines(auditFrames(c.stamps, {})), c.expected) << c.name;
}

// After a reboot the count starts again from 0 in a new boot: the frames
// before the first one recorded are missing, not out of order. A gap names
// the fault of its camera whose span overlaps it most.
TEST(FaultInput, AuditCountsEachBootAndNamesTheFault)
{
    std::vector<FrameStamp> stamps = frames({100, 101, 102});
    const auto after = frames({30, 31}, 8, 1'000'000 + 103 * 40 + 3000);
    stamps.insert(stamps.end(), after.begin(), after.end());
    const std::vector<TruthFault> faults{{2, "reboot", 1'000'000, 1'010'000},            // another camera
                                         {1, "stall", 900'000, 1'000'000 + 102 * 40 + 1}, // barely touches
                                         {1, "reboot", 1'000'000 + 102 * 40 + 10, 1'000'000 + 103 * 40 + 2000}};
    const AuditResult result = auditFrames(stamps, faults);
    ASSERT_EQ(result.gaps.size(), 1u);
    EXPECT_EQ(result.gaps[0].first, 0u);
    EXPECT_EQ(result.gaps[0].last, 29u);
    EXPECT_EQ(result.gaps[0].fault, "reboot");
    EXPECT_EQ(result.outOfOrderFrames, 0u);
    EXPECT_EQ(result.unexplained, 0u);
}

// The number drawn in a frame reads back at every size a stream may have,
// the corners of the counter included (zeros, wrapping).
TEST(FaultInput, PictureCounterReadsTheDrawnNumberAtEverySize)
{
    const auto scene = std::make_shared<Scene>(0);
    for (const auto& [width, height] : {std::pair{640, 480}, {352, 240}, {176, 144}, {1920, 1080}}) {
        FrameRenderer renderer(scene, "Camera 1", width, height);
        for (const std::uint64_t number : {0ULL, 7ULL, 1234567ULL, 9999999ULL, 10000003ULL}) {
            FrameState state;
            state.number = number;
            const I420Image& frame = renderer.render(state);
            EXPECT_EQ(readPictureCounter(frame.y(), width, height, width), number % CounterWrap)
                << width << "x" << height << " #" << number;
        }
    }
    // A picture without the counter (all grey) reads as nothing, and so
    // does one too narrow for the whole counter: never a wrong number.
    const std::vector<std::uint8_t> grey(640 * 480, 128);
    EXPECT_FALSE(readPictureCounter(grey.data(), 640, 480, 640));
    FrameRenderer narrow(scene, "Camera 1", 64, 48);
    FrameState state;
    state.number = 42;
    EXPECT_FALSE(readPictureCounter(narrow.render(state).y(), 64, 48, 64));
}

} // namespace
