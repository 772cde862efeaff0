/*
 * Resolves the stream module's talk entry on first use and keeps it.
 */
#include "TalkSession.h"

#include "LoadedModule.h"

TalkSessions& TalkSessions::module()
{
    static TalkSessionsEntry* const entry =
        LoadedModule::named("orvane_stream").entry<TalkSessionsEntry>("orvaneTalkSessions");
    return entry();
}
