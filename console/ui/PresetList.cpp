/*
 * Fills the preset list in two passes: plain numbers first, then the names from the database reply
 * written over them. The entry text is the only place a name is kept here, and preset_entry both
 * writes and parses it.
 */
#include "PresetList.h"

#include "JobMessenger.h"
#include "NumericConversion.h"
#include "PresetCommands.h"
#include "PresetEntry.h"
#include "QuietList.h"

#include <QComboBox>
#include <QLineEdit>

int PresetList::listSize() const
{
    // Devices of these two keys have eight preset positions, all others twenty.
    const double deviceKey = parseNumber(txtDeviceKey_->text().toStdString());
    return deviceKey == 12 || deviceKey == 13 ? 8 : 20;
}

bool PresetList::GetPreset(const std::string& strNodeKey)
{
    QComboBox* list = presets_.cmbPresetNo;
    QStringList entries;
    for (int position = 1, size = listSize(); position <= size; ++position)
        entries << preset_entry::text(position);
    quiet_list::replaceEntries(list, entries);
    // Selected while the entry is still the bare "1", so a handler such as cmbPresetNo_Click finds
    // no name and sends no GoPreset.
    list->setCurrentIndex(0);

    messenger_.compose().SetValue("NodeKey", strNodeKey, 0);
    const std::string& reply = messenger_.sendComposedJob("bs_Admin.Device", "LoadPresetByNodeKey");
    if (messenger_.ShowMessage(reply, true, "", ""))
        return false;

    writeSavedNames();
    // Renaming the selected entry is no new selection, so the name box is filled here.
    if (list->itemText(0).contains('('))
        presets_.txtPresetName->setText(preset_entry::name(list->itemText(0)));
    return true;
}

// Reads the messenger's last reply, so it must run before another job is sent.
void PresetList::writeSavedNames()
{
    MessageDocument& doc = messenger_.commandDocument();
    doc.LoadXml(messenger_.lastReply());
    QComboBox* list = presets_.cmbPresetNo;
    eachSavedPreset(doc, [list](int position, const std::string& name) {
        // A position the list does not have changes nothing.
        if (position >= 1 && position <= list->count())
            list->setItemText(position - 1, preset_entry::text(position, QString::fromStdString(name)));
    });
}

void PresetList::clear()
{
    quiet_list::replaceEntries(presets_.cmbPresetNo, {});
    presets_.txtPresetName->clear();
}
