#pragma once

// rtspsrc of GStreamer 1.22 forgets its seek seqnum as it goes from PAUSED to
// READY, before its task has stopped: an event the task still pushes (the
// stream start of a session being opened, the EOS of a connection the camera
// closed) is then stamped with no seqnum, and GStreamer prints a critical for
// it. The event keeps its own seqnum and flows on; nothing is wrong but the
// message. Later GStreamer keeps the seqnum through the close. This drops
// exactly that message and lets every other one through as GLib prints it.
void dropRtspsrcTeardownSeqnumCritical();
