/*
 * Handles picking, saving and removing a camera's presets. Picking fills the name box, records
 * that name in the state and, unless it is empty, sends the camera there. Saving and removing look
 * up the recorded name among the device's positions, so both replace it only after the old
 * positions have been cleared.
 */
#include "PresetEditor.h"

#include "PresetCommands.h"
#include "PresetEntry.h"
#include "commands/DeviceCommandEnvelope.h"
#include "messaging/JobMessenger.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
// Turns the list's index from 0 into a number from 1: index 4 gives 5, no selection (-1) gives 0.
std::int16_t listPosition(const QComboBox* list) { return static_cast<std::int16_t>(list->currentIndex() + 1); }
} // namespace

void PresetEditor::cmbPresetNo_Click()
{
    if (!envelope_.cameraIsCurrent())
        return;
    const auto& c = controls_;
    c.txtPresetName->setText(preset_entry::name(c.cmbPresetNo->currentText()));
    state_.selectedPresetName = c.txtPresetName->text().toStdString();
    if (!c.txtPresetName->text().isEmpty())
        commands_.SendPresetCommand("GoPreset", listPosition(c.cmbPresetNo));
}

bool PresetEditor::canEdit()
{
    return envelope_.cameraIsCurrent() && !controls_.txtPresetName->text().isEmpty()
           && controls_.cmbPresetNo->currentIndex() >= 0;
}

void PresetEditor::removeSelectedFromDevice()
{
    // Every device position that carries the name shown before, ascending;
    // the device numbers its positions from 0.
    const std::string& selected = state_.selectedPresetName;
    // An empty name must match nothing, or each unnamed position would be removed. A name held at
    // 2 and 5 sends RemovePreset for 2, then 5.
    for (std::size_t position = 0; position < state_.devicePresetNames.size(); ++position)
        if (!selected.empty() && state_.devicePresetNames[position] == selected)
            commands_.SendPresetCommand("RemovePreset", static_cast<std::int16_t>(position));
}

void PresetEditor::cmdSave_Click()
{
    if (!canEdit())
        return;
    const auto& c = controls_;
    MessageDocument& doc = state_.commandDocument();
    doc.Clear();
    doc.SetValue("NodeKey", state_.deviceContext.NodeKey, 0);
    doc.SetValue("PresetNo", std::to_string(listPosition(c.cmbPresetNo)), 0);
    doc.SetValue("PresetName", c.txtPresetName->text().toStdString(), 0);
    const std::string request = doc.GetXml();
    state_.lastReply = messenger_.SubmitRequest("bs_Admin.Device", "SavePreset", request);
    // True ends the save here, with the device and the recorded name untouched.
    if (messenger_.ShowMessage(state_.lastReply, true, "", ""))
        return;

    // Must come before SetPreset and the new recorded name: after a rename, only the recorded name
    // still finds the old positions.
    removeSelectedFromDevice();
    commands_.SendPresetCommand("SetPreset", listPosition(c.cmbPresetNo));
    state_.selectedPresetName = c.txtPresetName->text().toStdString();
    commands_.GetDevicePresets();
    commands_.SendPatrolList();
    c.cmbPresetNo->setItemText(c.cmbPresetNo->currentIndex(),
                               preset_entry::text(listPosition(c.cmbPresetNo), c.txtPresetName->text()));
}

void PresetEditor::cmdRemove_Click()
{
    if (!canEdit())
        return;
    const auto& c = controls_;
    removeSelectedFromDevice();
    c.cmbPresetNo->setItemText(c.cmbPresetNo->currentIndex(), preset_entry::text(listPosition(c.cmbPresetNo)));
    c.txtPresetName->clear();
    // The box is empty by now, so a save that follows under a new name removes nothing from the
    // device.
    state_.selectedPresetName = c.txtPresetName->text().toStdString();
    commands_.GetDevicePresets();
}
