// A job server reply of any shape handed to ShowMessage, as every command
// does with what it received. It shows at most one box and reports an error
// or warning exactly when it showed an error or warning box; a reply it
// cannot read fails with Failure and shows nothing.
#include "FuzzCheck.h"
#include "RecordingDialogs.h"
#include "RecordingPlayer.h"

#include "Failure.h"
#include "JobMessenger.h"
#include "MessageDocument.h"
#include "PlayerBinding.h"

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

    RecordingPlayer control;
    PlayerBinding player(control);
    RecordingDialogs dialogs;
    // ShowMessage reads no server field.
    JobMessenger messenger(player, dialogs, nullptr, nullptr, 30);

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
    // The reply stays in the command document for the caller to read further.
    MessageDocument expected;
    expected.LoadXml(reply);
    FUZZ_CHECK(messenger.holdsCommandDocument() && messenger.commandDocument().GetXml() == expected.GetXml());
    return 0;
}
