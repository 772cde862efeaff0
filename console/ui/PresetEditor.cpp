/*
 * Connects the preset list and name box to the preset commands. Choosing an entry copies its name
 * into the box and remembers it; Save and Remove then use that remembered name to find the device
 * positions to remove, whatever has been typed since.
 */
#include "PresetEditor.h"

#include "DeviceCommandEnvelope.h"
#include "PresetCommands.h"
#include "PresetEntry.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
// Index 0 is position 1. With nothing selected the result is 0, which canEdit keeps from Save and
// Remove.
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

void PresetEditor::cmdSave_Click()
{
    if (!canEdit())
        return;
    const PresetPanel& c = presets_;
    const std::string name = c.txtPresetName->text().toStdString();
    if (!commands_.SavePreset(listPosition(c.cmbPresetNo), name, selectedPresetName_))
        return;
    // Remembered only after an accepted save, so the next save replaces this name and a refused
    // one leaves the old name in force.
    selectedPresetName_ = name;
    c.cmbPresetNo->setItemText(c.cmbPresetNo->currentIndex(),
                               preset_entry::text(listPosition(c.cmbPresetNo), c.txtPresetName->text()));
}

void PresetEditor::cmdRemove_Click()
{
    if (!canEdit())
        return;
    const PresetPanel& c = presets_;
    commands_.RemoveNamed(selectedPresetName_, c.txtPresetName->text().toStdString());
    c.cmbPresetNo->setItemText(c.cmbPresetNo->currentIndex(), preset_entry::text(listPosition(c.cmbPresetNo)));
    c.txtPresetName->clear();
    // The box is empty by now, so a later save without a new choice has no old name to remove.
    selectedPresetName_ = c.txtPresetName->text().toStdString();
    commands_.GetDevicePresets();
}
