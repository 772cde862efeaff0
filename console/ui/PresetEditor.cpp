#include "PresetEditor.h"

#include "DeviceCommandEnvelope.h"
#include "JobMessenger.h"
#include "PresetCommands.h"
#include "PresetEntry.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
std::int16_t listPosition(const QComboBox* list) { return static_cast<std::int16_t>(list->currentIndex() + 1); }
} // namespace

void PresetEditor::cmbPresetNo_Click()
{
    if (!envelope_.cameraIsCurrent())
        return;
    const PresetPanel& c = presets_;
    c.txtPresetName->setText(preset_entry::name(c.cmbPresetNo->currentText()));
    selectedPresetName_ = c.txtPresetName->text().toStdString();
    if (!c.txtPresetName->text().isEmpty())
        commands_.SendPresetCommand("GoPreset", listPosition(c.cmbPresetNo));
}

bool PresetEditor::canEdit()
{
    return envelope_.cameraIsCurrent() && !presets_.txtPresetName->text().isEmpty()
           && presets_.cmbPresetNo->currentIndex() >= 0;
}

void PresetEditor::removeSelectedFromDevice()
{
    // Every device position that carries the name shown before, ascending;
    // the device numbers its positions from 0.
    const std::string& selected = selectedPresetName_;
    const auto& onDevice = commands_.devicePresetNames();
    for (std::size_t position = 0; position < onDevice.size(); ++position)
        if (!selected.empty() && onDevice[position] == selected)
            commands_.SendPresetCommand("RemovePreset", static_cast<std::int16_t>(position));
}

void PresetEditor::cmdSave_Click()
{
    if (!canEdit())
        return;
    const PresetPanel& c = presets_;
    MessageDocument& doc = messenger_.compose();
    doc.SetValue("NodeKey", envelope_.device().NodeKey, 0);
    doc.SetValue("PresetNo", std::to_string(listPosition(c.cmbPresetNo)), 0);
    doc.SetValue("PresetName", c.txtPresetName->text().toStdString(), 0);
    const std::string& reply = messenger_.sendComposedJob("bs_Admin.Device", "SavePreset");
    if (messenger_.ShowMessage(reply, true, "", ""))
        return;

    removeSelectedFromDevice();
    commands_.SendPresetCommand("SetPreset", listPosition(c.cmbPresetNo));
    selectedPresetName_ = c.txtPresetName->text().toStdString();
    commands_.GetDevicePresets();
    commands_.SendPatrolList();
    c.cmbPresetNo->setItemText(c.cmbPresetNo->currentIndex(),
                               preset_entry::text(listPosition(c.cmbPresetNo), c.txtPresetName->text()));
}

void PresetEditor::cmdRemove_Click()
{
    if (!canEdit())
        return;
    const PresetPanel& c = presets_;
    removeSelectedFromDevice();
    c.cmbPresetNo->setItemText(c.cmbPresetNo->currentIndex(), preset_entry::text(listPosition(c.cmbPresetNo)));
    c.txtPresetName->clear();
    selectedPresetName_ = c.txtPresetName->text().toStdString();
    commands_.GetDevicePresets();
}
