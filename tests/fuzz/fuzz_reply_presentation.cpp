// A job server reply of any shape handed to ShowMessage, as every command
// does with what it received. It shows at most one box and reports an error
// or warning exactly when it showed an error or warning box; a reply it
// cannot read fails with Failure and shows nothing.
#include "FuzzCheck.h"
#include "RecordingDialogs.h"
#include "RecordingPlayer.h"

#include "form/Failure.h"
#include "form/FormState.h"
#include "messaging/JobMessenger.h"
#include "player/PlayerBinding.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks bShowInformation, the rest is the reply.
    if (size == 0)
        return 0;
    const bool showInformation = data[0] & 1;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    FormState state;
    RecordingPlayer control;
    PlayerBinding player(control);
    RecordingDialogs dialogs;
    // ShowMessage reads no server field.
    JobMessenger messenger(state, player, dialogs, nullptr, nullptr);

    bool failed = false;
    try {
        failed = messenger.ShowMessage(reply, showInformation, "", "");
    } catch (const Failure&) {
        FUZZ_CHECK(dialogs.boxes.empty());
        return 0;
    }
    FUZZ_CHECK(dialogs.boxes.size() <= 1);
    if (failed)
        FUZZ_CHECK(dialogs.boxes.size() == 1 && dialogs.boxes[0].icon != BoxIcon::Information);
    else
        FUZZ_CHECK(dialogs.boxes.empty() || dialogs.boxes[0].icon == BoxIcon::Information);
    // The reply stays in commandDoc for the caller to read further.
    state.commandDocument().GetRecordCount("TblPresetConfig");
    return 0;
}
