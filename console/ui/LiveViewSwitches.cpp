#include "LiveViewSwitches.h"

#include "NumericConversion.h"

#include <QCheckBox>
#include <QComboBox>

namespace {
// A grayed box counts as checked.
bool isOn(const QCheckBox* box) { return box->checkState() != Qt::Unchecked; }
} // namespace

void LiveViewSwitches::cboNTSC_Click()
{
    // Picture heights in lines of the two video standards, applied as pixels.
    site_.setHeight(cboNTSC_->currentIndex() == 0 ? 240.0f : 288.0f);
}

void LiveViewSwitches::chkDecode_Click() { player_.setDecoding(isOn(chkDecode_)); }

void LiveViewSwitches::chkTalk_Click() { player_.talk(isOn(chkTalk_)); }

void LiveViewSwitches::cmbSpeed_Change()
{
    // The entry's text is sent, not its index.
    player_.setSpeed(toInt16(cmbSpeed_->itemText(cmbSpeed_->currentIndex()).toStdString()));
}
