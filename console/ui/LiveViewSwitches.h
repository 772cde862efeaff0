#pragma once
#include "PlayerBinding.h"

class QCheckBox;
class QComboBox;

// The four controls that act on the player directly: video standard, decoding,
// talk and speed. Each reads its control at the moment of the event and makes
// one player call; none looks at the current camera.
class LiveViewSwitches {
public:
    LiveViewSwitches(PlayerBinding& player, QComboBox* cboNTSC, QCheckBox* chkDecode, QCheckBox* chkTalk,
                     QComboBox* cmbSpeed)
        : player_(player), cboNTSC_(cboNTSC), chkDecode_(chkDecode), chkTalk_(chkTalk), cmbSpeed_(cmbSpeed)
    {
    }

    void cboNTSC_Click();
    void chkDecode_Click();
    void chkTalk_Click();
    void cmbSpeed_Change();

private:
    PlayerBinding& player_;
    QComboBox* cboNTSC_;
    QCheckBox* chkDecode_;
    QCheckBox* chkTalk_;
    QComboBox* cmbSpeed_;
};
