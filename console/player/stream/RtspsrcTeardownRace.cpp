/*
 * Puts a handler on GLib's log for GStreamer criticals that swallows one exact text and hands the
 * others to GLib's default handler.
 */
#include "RtspsrcTeardownRace.h"

#include <glib.h>

#include <cstring>

namespace {

constexpr const char* TeardownSeqnumCritical = "gst_event_set_seqnum: assertion 'seqnum != GST_SEQNUM_INVALID' failed";

void passOnAllButTheTeardownSeqnum(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    // A null message is passed on, since strcmp cannot take it.
    if (message && std::strcmp(message, TeardownSeqnumCritical) == 0)
        return;
    g_log_default_handler(domain, level, message, nullptr);
}

} // namespace

void dropRtspsrcTeardownSeqnumCritical()
{
    g_log_set_handler("GStreamer", G_LOG_LEVEL_CRITICAL, passOnAllButTheTeardownSeqnum, nullptr);
}
