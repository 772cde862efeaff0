/*
 * Finds the stream module's entry point on first use and keeps it for later calls.
 */
#include "StreamSession.h"

#include "LoadedModule.h"

StreamSessions& StreamSessions::module()
{
    static StreamSessionsEntry* const entry =
        LoadedModule::named("orvane_stream").entry<StreamSessionsEntry>("orvaneStreamSessions");
    return entry();
}
