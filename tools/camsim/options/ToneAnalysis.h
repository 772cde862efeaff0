#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// How loud a stretch of sound is and at which frequency most of it lies.
struct SoundMeasure {
    double seconds = 0;
    double levelDbfs = SilenceDbfs; // RMS against full scale
    double frequencyHz = 0;         // 0 when too quiet to tell

    static constexpr double SilenceDbfs = -100; // the floor: digital silence
    static constexpr double QuietDbfs = -50;    // below this no frequency is told
};

// Measures sound as it arrives, one second at a time, so a listener can
// tell a tone from silence and when each was heard. 16-bit mono samples.
class ToneAnalysis {
public:
    explicit ToneAnalysis(int sampleRate);

    void add(const std::int16_t* samples, std::size_t count);
    // The whole sound so far (its level over all of it, its frequency that
    // of its loudest second) and each second of it in turn, the last one
    // partial when it holds a tenth of a second or more.
    struct Summary {
        SoundMeasure whole;
        std::vector<SoundMeasure> seconds;
    };
    Summary summary() const;

private:
    SoundMeasure measure(const std::int16_t* samples, std::size_t count) const;

    const int rate_;
    std::vector<SoundMeasure> done_; // whole seconds
    std::vector<std::int16_t> pending_;
    double squares_ = 0; // over everything received
    std::size_t received_ = 0;
};
