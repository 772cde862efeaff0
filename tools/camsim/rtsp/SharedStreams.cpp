/*
 * Encodes the common scene once per profile and codec in use, for all the media watching it.
 * Frames go from FrameSource through an Encoder's pipeline to its appsink, whose callback finds
 * the frame stamp and offers the unit to each Feed; a Feed applies its own camera's faults and
 * pushes a buffer into its media's appsrc. One mutex guards the encoders, their feeds and the
 * state of both. The first media to ask starts an Encoder and the last to leave ends it, its
 * pipeline stopping with the mutex released because the streaming thread takes it.
 */
#include "SharedStreams.h"

#include "FrameSource.h"
#include "FrameStamp.h"
#include "StreamTap.h"
#include "TruthFile.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// A feed whose media holds this many access units unsent (its client is
// slow, or has not asked to play yet) drops them and starts again at the
// next key frame, so a watched camera's memory stays bounded.
constexpr guint64 MostQueuedSeconds = 2;

struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferUnref>;

// `unit` (a byte-stream access unit stamped `was`) with its stamp made `now`.
GstBuffer* restamped(GstBuffer* unit, VideoCodec codec, const FrameStamp& was, const FrameStamp& now)
{
    GstMapInfo map;
    if (!gst_buffer_map(unit, &map, GST_MAP_READ))
        return gst_buffer_copy(unit);
    const std::string old = frameStampNal(codec, was), stamp = frameStampNal(codec, now);
    const std::size_t end = firstPictureOffset(codec, map.data, map.size);
    GstBuffer* out = nullptr;
    // The old stamp must lie directly before the first picture: if it has 40 bytes and the picture
    // starts at 100, bytes 60 to 99 are compared. Testing the size first keeps the subtraction
    // from wrapping. Without a match the copy returned keeps its old stamp.
    if (end >= old.size() && std::memcmp(map.data + end - old.size(), old.data(), old.size()) == 0)
        out = spliced(unit, map, end - old.size(), old.size(), stamp);
    gst_buffer_unmap(unit, &map);
    return out ? out : gst_buffer_copy(unit);
}

} // namespace

// What one watched camera's media is sent of a shared stream.
class SharedStreams::Feed {
public:
    Feed(GstElement* source, Camera& camera, std::size_t profile, VideoCodec codec, int stallAfterSeconds)
        : source_(GST_ELEMENT(gst_object_ref(source))), camera_(camera), profile_(profile), codec_(codec),
          fps_(camera.streams.profiles[profile].fps),
          lastFrame_(static_cast<std::uint64_t>(stallAfterSeconds) * static_cast<std::uint64_t>(fps_))
    {
    }

    // Sends `unit` (or what the camera's faults make of it); true when the
    // feed waits for a key frame.
    bool offer(GstBuffer* unit, GstClockTime running, const FrameStamp& stamp, CameraFaults::Clock::time_point now)
    {
        const bool key = !GST_BUFFER_FLAG_IS_SET(unit, GST_BUFFER_FLAG_DELTA_UNIT);
        // A stall after 10 seconds at 25 fps lets 250 units through. Only units pushed count, so
        // silences and drops postpone it. Returning false keeps a stalled feed from asking for key
        // frames.
        if (lastFrame_ != 0 && sent_ >= lastFrame_)
            return false; // stalled: the session stays, nothing comes
        if (camera_.faults.silent(now)) {
            if (!silent_)
                silenceFrom_ = stamp.frame;
            silent_ = true;
            needKey_ = true;
            return true;
        }
        // The first unit offered after a silence reports it: one that began at frame 100 and is
        // over at frame 150 is reported as 100 to 149.
        if (silent_ && camera_.faults.truth)
            camera_.faults.truth->silence(camera_.index, camera_.streams.profiles[profile_].token, silenceFrom_,
                                          stamp.frame - 1);
        silent_ = false;
        if (needKey_ && !key)
            return true;
        // At 25 fps a unit is dropped when more than 50 buffers are waiting. Delta units after a
        // gap build on pictures the client never got, so sending resumes only when a key frame
        // finds 50 or fewer.
        if (gst_app_src_get_current_level_buffers(GST_APP_SRC(source_.get())) > MostQueuedSeconds * fps_) {
            needKey_ = true;
            return true;
        }
        needKey_ = false;
        // Starts the media's time at zero however long the encoder has run: with the first unit at
        // 12.0 s, one at 12.5 s gets 0.5 s. Set once, so silences and drops stay visible as gaps.
        if (!GST_CLOCK_TIME_IS_VALID(base_))
            base_ = running;
        GstBuffer* out = nullptr;
        if (camera_.faults.frozen(now) && lastKey_)
            out = restamped(lastKey_.get(), codec_, lastKeyStamp_, stamp); // the same picture, the count goes on
        else
            out = gst_buffer_copy(unit); // the same memory, timestamps of this stream's own
        // Not replaced during a freeze, so the repeated picture stays the same. Its stamp is kept
        // with it because restamped must know the old bytes to find them.
        if (key && !camera_.faults.frozen(now)) {
            lastKey_.reset(gst_buffer_ref(unit));
            lastKeyStamp_ = stamp;
        }
        GST_BUFFER_PTS(out) = GST_BUFFER_DTS(out) = running - base_;
        GST_BUFFER_DURATION(out) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(fps_));
        gst_app_src_push_buffer(GST_APP_SRC(source_.get()), out);
        ++sent_;
        camera_.faults.lastSent[profile_] = static_cast<std::int64_t>(stamp.frame);
        return false;
    }

private:
    GObjectPtr<GstElement> source_;
    Camera& camera_;
    const std::size_t profile_;
    const VideoCodec codec_;
    const int fps_;
    const std::uint64_t lastFrame_; // 0: never stalls
    std::uint64_t sent_ = 0;
    bool needKey_ = true;
    bool silent_ = false;
    std::uint64_t silenceFrom_ = 0;
    GstClockTime base_ = GST_CLOCK_TIME_NONE; // the shared running time of the first unit sent
    BufferPtr lastKey_;
    FrameStamp lastKeyStamp_;
};

// The drawing and encoding of one profile in one codec, and the feeds it serves.
class SharedStreams::Encoder {
public:
    Encoder(Camera& common, std::size_t profile, VideoCodec codec, std::mutex& mutex) : codec_(codec), mutex_(mutex)
    {
        const StreamProfile& stream = common.streams.profiles[profile];
        const std::string encoded = codec == VideoCodec::H265 ? "video/x-h265" : "video/x-h264";
        // The sink keeps to the clock, so frames are drawn at the stream's rate.
        const std::string launch = "appsrc name=source format=time ! "
            + encoderDescription(codec, stream, common.encoders.bitrateKbps(profile)) + " ! " + encoded
            + ",stream-format=byte-stream,alignment=au ! appsink name=out sync=true max-buffers=2";
        GError* error = nullptr;
        pipeline_.reset(gst_parse_launch(launch.c_str(), &error));
        if (!pipeline_) {
            const std::string reason = error ? error->message : "unknown";
            g_clear_error(&error);
            throw std::runtime_error("cannot make the shared stream's pipeline: " + reason);
        }
        gst_object_ref_sink(pipeline_.get());
        GObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "source"));
        encoder_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "encoder"));
        FrameSource::attach(source.get(), common, profile, codec,
                            GObjectPtr<GstElement>(GST_ELEMENT(gst_object_ref(encoder_.get()))));
        GObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "out"));
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Encoder::encoded;
        // The callback holds a bare pointer to this Encoder, which must therefore outlive the
        // streaming thread; the destructor's change to NULL waits for that thread to finish.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    }

    ~Encoder() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }

    // Called with the mutex held.
    void forceKeyFrame()
    {
        if (keyPending_)
            return; // one on its way serves every feed waiting
        keyPending_ = true;
        GObjectPtr<GstPad> out(gst_element_get_static_pad(encoder_.get(), "src"));
        // Sent into the source pad because the event travels upstream, into the encoder. No
        // running time means as soon as possible, and TRUE asks for the stream headers too, which
        // a client just joining needs.
        gst_pad_send_event(out.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    }

    std::map<GstRTSPMedia*, std::unique_ptr<Feed>> feeds; // guarded by the mutex

private:
    static GstFlowReturn encoded(GstAppSink* sink, gpointer self)
    {
        static_cast<Encoder*>(self)->share(sink);
        return GST_FLOW_OK;
    }

    void share(GstAppSink* sink)
    {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return;
        // Borrowed from the sample, so a feed takes its own copy or reference before the sample is
        // released below.
        GstBuffer* unit = gst_sample_get_buffer(sample);
        const GstClockTime running =
            gst_segment_to_running_time(gst_sample_get_segment(sample), GST_FORMAT_TIME, GST_BUFFER_PTS(unit));
        GstMapInfo map;
        std::optional<FrameStamp> stamp;
        if (gst_buffer_map(unit, &map, GST_MAP_READ)) {
            stamp = findFrameStamp(codec_, map.data, map.size);
            gst_buffer_unmap(unit, &map);
        }
        if (stamp && GST_CLOCK_TIME_IS_VALID(running)) {
            const auto now = CameraFaults::Clock::now();
            const std::lock_guard lock(mutex_);
            // Cleared before the feeds are offered the key frame: one whose queue is still too
            // full returns true, and its new request would be ignored with the flag set.
            if (!GST_BUFFER_FLAG_IS_SET(unit, GST_BUFFER_FLAG_DELTA_UNIT))
                keyPending_ = false;
            bool wantKey = false;
            // The call to offer stands before the || so that it runs for every feed; the other way
            // round, feeds after the first one waiting would miss the unit.
            for (auto& [media, feed] : feeds)
                wantKey = feed->offer(unit, running, *stamp, now) || wantKey;
            if (wantKey)
                forceKeyFrame();
        }
        gst_sample_unref(sample);
    }

    const VideoCodec codec_;
    std::mutex& mutex_;
    GObjectPtr<GstElement> pipeline_;
    GObjectPtr<GstElement> encoder_;
    bool keyPending_ = false;
};

SharedStreams::SharedStreams(const StreamSetup& setup, std::optional<SceneMotion::Schedule> motion, TruthFile* truth)
    : common_(-1, motion, setup)
{
    common_.faults.truth = truth;
}

SharedStreams::~SharedStreams()
{
    // Declared outside the locked block so that the pipelines stop after the mutex is released.
    // The media may live on, so the handlers and weak references that point here are removed
    // first.
    std::map<Key, std::unique_ptr<Encoder>> encoders;
    {
        const std::lock_guard lock(mutex_);
        for (auto& [key, encoder] : encoders_)
            for (auto& [media, feed] : encoder->feeds) {
                g_signal_handlers_disconnect_by_data(media, this);
                g_object_weak_unref(G_OBJECT(media), mediaGone, this);
            }
        encoders.swap(encoders_);
    }
}

GstCaps* SharedStreams::encodedCaps(VideoCodec codec)
{
    // Must agree with the caps in the Encoder's pipeline, whose units reach the media's appsrc in
    // that same format. The caller owns the result.
    return gst_caps_new_simple(codec == VideoCodec::H265 ? "video/x-h265" : "video/x-h264", "stream-format",
                               G_TYPE_STRING, "byte-stream", "alignment", G_TYPE_STRING, "au", nullptr);
}

void SharedStreams::feed(GstRTSPMedia* media, GstElement* source, Camera& camera, std::size_t profile,
                         VideoCodec codec, int stallAfterSeconds)
{
    GstCaps* caps = encodedCaps(codec);
    g_object_set(source, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // The feed ends when its media is unprepared (its last client left) or,
    // failing that, when the media goes.
    g_signal_connect(media, "unprepared", G_CALLBACK(+[](GstRTSPMedia* self, gpointer streams) {
                         static_cast<SharedStreams*>(streams)->leave(self, false);
                     }),
                     this);
    g_object_weak_ref(G_OBJECT(media), mediaGone, this);
    const std::lock_guard lock(mutex_);
    // Two cameras watched at profile 0 in H.264 use one Encoder; a viewer in H.265 starts a
    // second. The mutex stays held until the feed is in the map, so a new pipeline's first unit
    // waits in share and still reaches this feed.
    std::unique_ptr<Encoder>& encoder = encoders_[{profile, codec}];
    if (!encoder)
        encoder = std::make_unique<Encoder>(common_, profile, codec, mutex_);
    encoder->feeds[media] = std::make_unique<Feed>(source, camera, profile, codec, stallAfterSeconds);
    encoder->forceKeyFrame();
}

void SharedStreams::mediaGone(gpointer self, GObject* media)
{
    // The media is being disposed of, so its address serves only as the key to its feed and
    // nothing is called on it.
    static_cast<SharedStreams*>(self)->leave(reinterpret_cast<GstRTSPMedia*>(media), true);
}

void SharedStreams::leave(GstRTSPMedia* media, bool gone)
{
    std::unique_ptr<Feed> feed;
    std::unique_ptr<Encoder> unused;
    {
        const std::lock_guard lock(mutex_);
        // The search ends at the first feed found for the media, and must, since erasing the
        // Encoder invalidates the iterator. A media without a feed changes nothing.
        for (auto at = encoders_.begin(); at != encoders_.end(); ++at) {
            const auto found = at->second->feeds.find(media);
            if (found == at->second->feeds.end())
                continue;
            feed = std::move(found->second);
            at->second->feeds.erase(found);
            if (at->second->feeds.empty()) {
                unused = std::move(at->second);
                encoders_.erase(at);
            }
            break;
        }
    }
    // A media still alive would otherwise call back here later, perhaps after this object is
    // destroyed. One that is going away must not be touched.
    if (feed && !gone) {
        g_signal_handlers_disconnect_by_data(media, this);
        g_object_weak_unref(G_OBJECT(media), mediaGone, this);
    }
    // Stopped outside the lock: its streaming thread may be waiting for it.
    unused.reset();
}
