/*
 * Records the calls made to a player and answers them from a camera name held in memory; the two
 * filters copy matching calls in the order they were made.
 */
#include "RecordingPlayer.h"

#include "Failure.h"

Variant RecordingPlayer::invoke(DispId id, InvokeKind kind, VariantList& args)
{
    // Recorded before the failure check, so a call told to fail still shows in calls. The throw
    // comes before the switch and leaves camera as it was.
    calls.push_back({id, kind, args});
    if (const auto failure = failures_.find(id); failure != failures_.end())
        throw Failure(failure->second);
    switch (id) {
    case dispid::CurrentCamera:
        return camera;
    case dispid::AddCamera:
        camera = "recorded camera";
        return {};
    case dispid::RemoveCameras:
        camera.clear();
        return {};
    default:
        return {};
    }
}

void RecordingPlayer::raiseMessage(const std::string& code, const std::string& text)
{
    if (sink_)
        sink_(code, text);
}

std::vector<RecordingPlayer::Call> RecordingPlayer::callsExcept(DispId ignored) const
{
    std::vector<Call> kept;
    for (const Call& call : calls)
        if (call.id != ignored)
            kept.push_back(call);
    return kept;
}

std::vector<RecordingPlayer::Call> RecordingPlayer::callsTo(DispId id) const
{
    std::vector<Call> kept;
    for (const Call& call : calls)
        if (call.id == id)
            kept.push_back(call);
    return kept;
}
