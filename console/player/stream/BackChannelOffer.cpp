/*
 * Finds the back channel in a camera's SDP description and decides whether its sound can be sent.
 * Only the first format of the first fitting stream is read; its payload type, encoding name and
 * clock rate must all suit before sendable points at an encoder and payloader pair.
 */
#include "BackChannelOffer.h"

#include <charconv>
#include <cstring>

namespace {

// The payload type as written: digits only, 0 to 127.
int payloadTypeOf(const char* format)
{
    // from_chars accepts a minus sign and stops at the first character that is no digit, hence
    // both checks: "8x" stops short of the end, "-1" fails the range, and an empty text is an
    // error.
    int value = -1;
    const char* end = format + std::strlen(format);
    const auto [stop, error] = std::from_chars(format, end, value);
    return error == std::errc() && stop == end && value >= 0 && value <= 127 ? value : -1;
}

} // namespace

BackChannelOffer offerOf(const GstSDPMessage* sdp)
{
    // Static, because the offer returned points at one of them.
    static const Encoding pcmu{"mulawenc", "rtppcmupay"};
    static const Encoding pcma{"alawenc", "rtppcmapay"};
    BackChannelOffer offer;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(sdp, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0
            || !gst_sdp_media_get_attribute_val(media, "sendonly") || gst_sdp_media_formats_len(media) == 0)
            continue;
        offer.found = true;
        const gchar* format = gst_sdp_media_get_format(media, 0);
        const int payloadType = format ? payloadTypeOf(format) : -1;
        if (payloadType < 0) {
            // payloadType stays 0 here, itself a valid type: sendable, still null, is what tells.
            offer.encoding = "payload type \"" + std::string(format ? format : "") + "\"";
            break;
        }
        offer.payloadType = payloadType;
        GstCaps* caps = gst_sdp_media_get_caps_from_media(media, offer.payloadType);
        const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        const gchar* name = structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
        int rate = 0;
        if (structure)
            gst_structure_get_int(structure, "clock-rate", &rate);
        // Copied before the caps, which own the name, are released.
        offer.encoding = std::string(name ? name : "an unnamed encoding") + "/" + std::to_string(rate);
        if (name && rate == SampleRate)
            offer.sendable = g_ascii_strcasecmp(name, "PCMU") == 0 ? &pcmu
                : g_ascii_strcasecmp(name, "PCMA") == 0           ? &pcma
                                                                  : nullptr;
        if (caps)
            gst_caps_unref(caps);
        break;
    }
    return offer;
}
