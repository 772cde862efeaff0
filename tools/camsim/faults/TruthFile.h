#pragma once
#include "JsonLinesFile.h"

#include <chrono>
#include <cstdint>
#include <string>

// The record of what camsim did, one JSON object a line as it happens, each
// with camsim's clock in milliseconds since 1970 ("clock_ms"): every fault's
// start and end, every RTSP session's start and end with the numbers of its
// first and last frame, the frames a silence swallowed, every start and end
// of motion and every event delivered. Lines come from any thread. Given no file, writes nothing.
class TruthFile {
public:
    // Cameras are given by their index in the process and written by their
    // number in the site, from `firstCamera`.
    explicit TruthFile(const std::string& file, std::chrono::seconds skew = {}, int firstCamera = 1);

    bool enabled() const { return out_.enabled(); }
    // camsim's clock, as the truth and the frames' SEI carry it.
    std::int64_t clockMs() const;

    // `values` is a JSON object's text.
    void fault(int camera, const char* kind, const char* state, int seconds, const std::string& values);
    void session(int camera, const char* profile, const char* state, const std::string& client,
                 std::int64_t frame, std::uint32_t boot);
    // Frames `first` to `last` of a stream were drawn and never sent.
    void silence(int camera, const char* profile, std::uint64_t first, std::uint64_t last);
    void motion(int camera, bool moving);
    void event(int camera, int subscription, std::size_t messages);

private:
    void line(int camera, const std::string& fields);

    const std::chrono::seconds skew_;
    const int firstCamera_;
    JsonLinesFile out_;
};
