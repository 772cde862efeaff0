// How the cameras stream, from the command line: --stream sizes and rates
// per profile, --codec, --audio; and the measuring of what arrives on the
// audio back channel, tone against silence, second by second.
#include "CamsimOptions.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

TEST(StreamOptions, StreamsTakeTheirSizesInProfileOrder)
{
    const CamsimOptions options =
        parseCamsimOptions({"--stream", "1280x720@30", "--stream", "320x240@10", "--codec", "h265", "--audio"});
    const StreamSetup setup = StreamSetup::make(options.streams, options.codec, options.audio);
    const StreamProfile& main = setup.profiles[0];
    const StreamProfile& sub = setup.profiles[1];
    EXPECT_EQ(std::string(main.token), "main");
    EXPECT_EQ((std::array{main.width, main.height, main.fps}), (std::array{1280, 720, 30}));
    EXPECT_EQ((std::array{sub.width, sub.height, sub.fps}), (std::array{320, 240, 10}));
    EXPECT_EQ(std::string(setup.encodingName()), "H265");
    EXPECT_TRUE(setup.audio);
    // The bit rate follows the pixel rate: 3.6 times the default main's pixels a second.
    const StreamProfile& standardMain = StreamSetup::standard().profiles[0];
    EXPECT_NEAR(bitrateKbps(main, DefaultQuality), 3.6 * bitrateKbps(standardMain, DefaultQuality), 6);

    // One --stream sets the main profile only.
    const StreamSetup mainOnly = StreamSetup::make(parseCamsimOptions({"--stream", "800x600@20"}).streams,
                                                   VideoCodec::H264, false);
    EXPECT_EQ(mainOnly.profiles[0].width, 800);
    EXPECT_EQ(mainOnly.profiles[1].width, StreamSetup::standard().profiles[1].width);
    EXPECT_EQ(std::string(mainOnly.encodingName()), "H264");
}

TEST(StreamOptions, RefusesWhatNoStreamCanBe)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"no rate", {"--stream", "640x480"}},
        {"width not a multiple of 8", {"--stream", "642x480@25"}},
        {"odd height", {"--stream", "640x481@25"}},
        {"too small", {"--stream", "32x24@25"}},
        {"too large", {"--stream", "7680x4320@25"}},
        {"no frames", {"--stream", "640x480@0"}},
        {"too fast", {"--stream", "640x480@120"}},
        {"signs", {"--stream", "-640x480@25"}},
        {"a third profile", {"--stream", "640x480@25", "--stream", "320x240@10", "--stream", "160x120@5"}},
        {"unknown codec", {"--codec", "mjpeg"}},
        {"codec in capitals", {"--codec", "H265"}},
        {"pan speed zero", {"--pan-speed", "0"}},
        {"pan speed above full", {"--pan-speed", "1.5"}},
        {"pan speed not a number", {"--pan-speed", "fast"}},
        {"motion without its length", {"--motion", "6"}},
        {"motion as long as its period", {"--motion", "6:6"}},
        {"too many cameras", {"--cameras", "4097"}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(parseCamsimOptions(c.args), std::invalid_argument) << c.name;
    EXPECT_EQ(parseCamsimOptions({"--cameras", "4096", "--port", "0"}).cameras, 4096);
}

// Samples of a sine at `hz` and `dbfs` (its peak against full scale), or
// silence at -100 and below.
std::vector<std::int16_t> tone(double hz, double dbfs, double seconds, int rate = 8000)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    const double peak = dbfs <= SoundMeasure::SilenceDbfs ? 0 : 32767 * std::pow(10, dbfs / 20);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(peak * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return samples;
}

TEST(ToneAnalysisTest, TellsEachSecondsLevelAndFrequency)
{
    const struct {
        const char* name;
        double hz;
        double peakDbfs;
        double levelDbfs; // RMS: a sine's is 3 dB below its peak
        double frequency; // 0: too quiet to tell
    } cases[] = {
        {"1 kHz, loud", 1000, -6, -9, 1000},
        {"440 Hz, soft", 440, -30, -33, 440},
        {"3 kHz", 3000, -12, -15, 3000},
        {"a whisper below the noise floor", 1000, -60, -63, 0},
        {"silence", 1000, -200, SoundMeasure::SilenceDbfs, 0},
    };
    for (const auto& c : cases) {
        ToneAnalysis analysis(8000);
        const auto samples = tone(c.hz, c.peakDbfs, 1);
        // In packets of 20 ms, as RTP brings them.
        for (std::size_t at = 0; at < samples.size(); at += 160)
            analysis.add(samples.data() + at, 160);
        const auto summary = analysis.summary();
        ASSERT_EQ(summary.seconds.size(), 1u) << c.name;
        EXPECT_NEAR(summary.seconds[0].levelDbfs, c.levelDbfs, 0.5) << c.name;
        EXPECT_NEAR(summary.seconds[0].frequencyHz, c.frequency, 2) << c.name;
        EXPECT_NEAR(summary.whole.seconds, 1, 1e-9) << c.name;
    }
}

// Talking, then quiet: the seconds say which was when; the whole has the
// level of all of it and the frequency of its loudest second. A last
// partial second counts once it holds a tenth of a second.
TEST(ToneAnalysisTest, ToneThenSilenceSecondBySecond)
{
    ToneAnalysis analysis(8000);
    const auto talk = tone(1000, -6, 2), quiet = tone(0, -200, 1.5), crumb = tone(1000, -6, 0.05);
    analysis.add(talk.data(), talk.size());
    analysis.add(quiet.data(), quiet.size());
    auto summary = analysis.summary();
    ASSERT_EQ(summary.seconds.size(), 4u);
    EXPECT_NEAR(summary.seconds[0].frequencyHz, 1000, 2);
    EXPECT_NEAR(summary.seconds[1].frequencyHz, 1000, 2);
    EXPECT_EQ(summary.seconds[2].levelDbfs, SoundMeasure::SilenceDbfs);
    EXPECT_EQ(summary.seconds[3].frequencyHz, 0);
    EXPECT_NEAR(summary.seconds[3].seconds, 0.5, 1e-9);
    EXPECT_NEAR(summary.whole.seconds, 3.5, 1e-9);
    EXPECT_NEAR(summary.whole.frequencyHz, 1000, 2);
    // 2 s at -9 dB in 3.5 s: 10 log10(2 / 3.5) lower.
    EXPECT_NEAR(summary.whole.levelDbfs, -9 + 10 * std::log10(2 / 3.5), 0.5);

    ToneAnalysis shortOne(8000);
    shortOne.add(crumb.data(), crumb.size());
    summary = shortOne.summary();
    EXPECT_TRUE(summary.seconds.empty());
    EXPECT_NEAR(summary.whole.levelDbfs, -9, 0.5);
}

} // namespace
