#pragma once
#include "PlayerBinding.h"
#include "PlayerSite.h"

class QCheckBox;
class QComboBox;

// The four controls that act on the player directly: video standard, decoding,
// talk and speed. Each reads its control at the moment of the event and makes
// one call, the video standard on the player's site, the others on the
// player; none looks at the current camera.
class LiveViewSwitches {
public:
    LiveViewSwitches(PlayerBinding& player, PlayerSite& site, QComboBox* cboNTSC, QCheckBox* chkDecode,
                     QCheckBox* chkTalk, QComboBox* cmbSpeed)
        : player_(player),
          site_(site),
          cboNTSC_(cboNTSC),
          chkDecode_(chkDecode),
          chkTalk_(chkTalk),
          cmbSpeed_(cmbSpeed)
    {
    }

    void cboNTSC_Click();
    void chkDecode_Click();
    void chkTalk_Click();
    void cmbSpeed_Change();

private:
    PlayerBinding& player_;
    PlayerSite& site_;
    QComboBox* cboNTSC_;
    QCheckBox* chkDecode_;
    QCheckBox* chkTalk_;
    QComboBox* cmbSpeed_;
};
