#pragma once
#include "Camera.h"
#include "GstOwners.h"
#include "SceneMotion.h"

#include <gst/app/gstappsrc.h>
#include <gst/rtsp-server/rtsp-media.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class TruthFile;

// One encoding of each profile (and codec) for every camera of a run: a view
// of a common scene with one name, clock and frame count, its frame stamp
// naming camera 0, drawn and encoded once while anyone watches it. A watched
// camera's media takes the encoded access units into its own appsrc, so it
// costs its packets only. Each feed starts at a key frame (one is forced on
// the shared encoder when a feed joins), and applies its camera's faults
// that need no picture of its own: silences (stall, network cut), the
// freeze (its last key frame sent again, stamped anew) and `--stall-after`.
class SharedStreams {
public:
    SharedStreams(const StreamSetup& setup, std::optional<SceneMotion::Schedule> motion, TruthFile* truth);
    ~SharedStreams();
    SharedStreams(const SharedStreams&) = delete;
    SharedStreams& operator=(const SharedStreams&) = delete;

    // Feeds `source`, the appsrc of `media` (a stream of `profile` of
    // `camera` in `codec`), until the media is unprepared or goes.
    void feed(GstRTSPMedia* media, GstElement* source, Camera& camera, std::size_t profile, VideoCodec codec,
              int stallAfterSeconds);

    // The caps of what a feed's appsrc carries.
    static GstCaps* encodedCaps(VideoCodec codec);

private:
    class Encoder;
    class Feed;
    using Key = std::pair<std::size_t, VideoCodec>;

    // Takes the feed of `media` out (`gone`: the media is being finalized);
    // its encoder stops when it was the last.
    void leave(GstRTSPMedia* media, bool gone);
    static void mediaGone(gpointer self, GObject* media);

    Camera common_; // the one view every shared stream shows: camera 0
    std::mutex mutex_;
    std::map<Key, std::unique_ptr<Encoder>> encoders_;
};
