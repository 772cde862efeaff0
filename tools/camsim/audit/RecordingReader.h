#pragma once
#include "FrameStamp.h"

#include <stdexcept>
#include <string>
#include <vector>

// The recording cannot be read as video: not one, cut short, or no such file.
struct UnreadableRecording : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The frame stamps of every access unit of the H.264 or H.265 video in a
// recording (any container GStreamer demuxes), or in each file of a folder
// of segments in name order, as they come; demuxed and parsed, never
// decoded. Frames without a stamp are counted apart.
struct RecordingFrames {
    std::vector<FrameStamp> stamps;
    std::size_t unstamped = 0;
};
// Throws UnreadableRecording.
RecordingFrames readRecording(const std::string& path);

// The frame numbers drawn in the pictures, for a recording that lost its
// stamps: every frame decoded and its counter read. Each stamp has only
// `camera`, the frame rate and the number; a number that falls back by
// more than two seconds' worth starts a new boot (1, 2, ...). Frames whose
// counter cannot be read are counted as unstamped. Throws UnreadableRecording.
RecordingFrames readRecordingPictures(const std::string& path, int camera);
