#pragma once
#include "FormControls.h"
#include "PlayerBinding.h"

class QCheckBox;

// Shows the player's switches as the player has them: "Decode", "Talk" and
// the play button's state and caption, read back after every handler and at
// start. A player that cannot tell leaves the controls as the handlers set
// them. No box's handler runs.
class PlayerMirror {
public:
    PlayerMirror(PlayerBinding& player, const PlayerPanel& playback, QCheckBox* chkTalk)
        : player_(player), playback_(playback), chkTalk_(chkTalk)
    {
    }

    void follow();

private:
    PlayerBinding& player_;
    const PlayerPanel& playback_;
    QCheckBox* chkTalk_;
};
