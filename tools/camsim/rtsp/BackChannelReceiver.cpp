/*
 * Measures the sound a client sends to a camera and logs a summary of it. The launch text decodes
 * that sound into an appsink, attach() ties a receiver to the sink and its media, and newSample()
 * feeds each buffer to sound_. The log line is written when the media is unprepared, or at the
 * latest when the receiver is deleted.
 */
#include "BackChannelReceiver.h"

#include <utility>

// The S16LE mono format must stay in step with newSample(), which reads the bytes as std::int16_t.
std::string backChannelDescription()
{
    // The element named depay_backchannel tells the server which RTP the
    // client may send; the sink must not wait for a first buffer, or the
    // media never gets ready.
    return "( capsfilter name=depay_backchannel caps=\"application/x-rtp, media=audio, payload=0, clock-rate=8000, "
           "encoding-name=PCMU\" ! rtppcmudepay ! mulawdec ! audio/x-raw,format=S16LE,rate="
        + std::to_string(BackChannelReceiver::SampleRate)
        + ",channels=1 ! appsink name=backchannel sync=false async=false max-buffers=50 )";
}

BackChannelReceiver::BackChannelReceiver(CamsimLog& log, std::string path, std::string client)
    : log_(log), path_(std::move(path)), client_(std::move(client))
{
}

BackChannelReceiver::~BackChannelReceiver()
{
    writeOnce();
}

void BackChannelReceiver::writeOnce()
{
    // Both the signal and the destructor come here; the flag lets only the first call write.
    if (!std::exchange(written_, true))
        log_.write(CamsimLog::BackChannel{path_, client_, sound_.summary()});
}

void BackChannelReceiver::attach(GstRTSPMedia* media, GstAppSink* sink, CamsimLog& log, std::string path,
                                 std::string client)
{
    auto* receiver = new BackChannelReceiver(log, std::move(path), std::move(client));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &BackChannelReceiver::newSample;
    // From here the appsink owns the receiver and deletes it through the last argument. The log is
    // held by reference and must outlive it.
    gst_app_sink_set_callbacks(sink, &callbacks, receiver,
                               [](gpointer self) { delete static_cast<BackChannelReceiver*>(self); });
    // The pipeline stops before it goes: what arrived is all there is.
    g_signal_connect(media, "unprepared", G_CALLBACK(+[](GstRTSPMedia*, gpointer self) {
                         static_cast<BackChannelReceiver*>(self)->writeOnce();
                     }),
                     receiver);
}

GstFlowReturn BackChannelReceiver::newSample(GstAppSink* sink, gpointer self)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstMapInfo map;
    // A buffer that cannot be mapped is skipped and the stream goes on. 320 bytes count as 160
    // samples, 20 ms at 8000 Hz.
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
        static_cast<BackChannelReceiver*>(self)->sound_.add(reinterpret_cast<const std::int16_t*>(map.data),
                                                            map.size / sizeof(std::int16_t));
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}
