/*
 * Samples are gathered into blocks of one second; add() measures a block once it is full and keeps
 * only the result, so less than a second of raw sound is stored between calls. A block's level
 * comes from its sum of squares, its frequency from trying candidate tones one by one. The running
 * squares_ and received_ take in every sample, which lets summary() give an overall level without
 * the old ones.
 */
#include "ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The power of `samples` at one frequency, by Goertzel's recurrence.
double powerAt(const std::int16_t* samples, std::size_t count, double frequency, int rate)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double previous = 0, before = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

// The frequency of most power: 10 Hz steps over the telephone band, then
// 1 Hz steps about the best of them.
double strongestFrequency(const std::int16_t* samples, std::size_t count, int rate)
{
    const auto best = [&](double from, double to, double step) {
        double found = from, most = -1;
        for (double frequency = from; frequency <= to; frequency += step)
            if (const double power = powerAt(samples, count, frequency, rate); power > most)
                most = power, found = frequency;
        return found;
    };
    // At 8000 Hz this tries 391 candidates from 50 to 3950 Hz, and the finer pass 21 more, each
    // one a run over all the samples.
    const double coarse = best(50, rate / 2.0 - 50, 10);
    return best(coarse - 10, coarse + 10, 1);
}

// The RMS level of `count` samples whose squares sum to `squares`, in dB
// against full scale, no lower than the floor.
double dbfs(double squares, std::size_t count)
{
    // An empty stretch has no mean and silence no logarithm, so both get the floor. An RMS of
    // 16384 gives about -6 dB.
    const double rms = count > 0 ? std::sqrt(squares / double(count)) : 0;
    return rms > 0 ? std::max(SoundMeasure::SilenceDbfs, 20 * std::log10(rms / 32768)) : SoundMeasure::SilenceDbfs;
}

} // namespace

ToneAnalysis::ToneAnalysis(int sampleRate) : rate_(sampleRate)
{
    pending_.reserve(static_cast<std::size_t>(sampleRate));
}

void ToneAnalysis::add(const std::int16_t* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        squares_ += double(samples[i]) * samples[i];
        pending_.push_back(samples[i]);
        if (pending_.size() == static_cast<std::size_t>(rate_)) {
            done_.push_back(measure(pending_.data(), pending_.size()));
            pending_.clear();
        }
    }
    received_ += count;
}

SoundMeasure ToneAnalysis::measure(const std::int16_t* samples, std::size_t count) const
{
    SoundMeasure measured;
    measured.seconds = double(count) / rate_;
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i)
        squares += double(samples[i]) * samples[i];
    measured.levelDbfs = dbfs(squares, count);
    // A quiet stretch skips the costly search and keeps 0 Hz.
    if (measured.levelDbfs >= SoundMeasure::QuietDbfs)
        measured.frequencyHz = strongestFrequency(samples, count, rate_);
    return measured;
}

ToneAnalysis::Summary ToneAnalysis::summary() const
{
    Summary summary;
    summary.seconds = done_;
    // At 8000 Hz, 800 waiting samples are enough. Fewer are left out of the list but still count
    // in the length and level of the whole.
    if (pending_.size() * 10 >= static_cast<std::size_t>(rate_))
        summary.seconds.push_back(measure(pending_.data(), pending_.size()));
    summary.whole.seconds = double(received_) / rate_;
    summary.whole.levelDbfs = dbfs(squares_, received_);
    // Of equally loud seconds the first wins; with none listed the frequency stays 0.
    const auto loudest = std::max_element(summary.seconds.begin(), summary.seconds.end(),
                                          [](const SoundMeasure& a, const SoundMeasure& b) { return a.levelDbfs < b.levelDbfs; });
    if (loudest != summary.seconds.end())
        summary.whole.frequencyHz = loudest->frequencyHz;
    return summary;
}
