#pragma once
#include <QLineEdit>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class DeviceCommandEnvelope;
class JobMessenger;
class MessageDocument;

// Each preset a "LoadPresetByNodeKey" reply (loaded in `reply`) lists: its
// position and the name saved for it, in the order listed.
void eachSavedPreset(const MessageDocument& reply, const std::function<void(int, const std::string&)>& each);

// The preset and patrol commands sent to the current device. None tests for
// a current camera: their callers do. Owns the device's own preset names as
// last read from it.
class PresetCommands {
public:
    PresetCommands(DeviceCommandEnvelope& envelope, JobMessenger& messenger, const QLineEdit* txtPresetName)
        : envelope_(envelope), messenger_(messenger), txtPresetName_(txtPresetName)
    {
    }

    // "GoPreset", "SetPreset" or "RemovePreset" with the position number; the
    // reply is kept and shown, a refusal does not stop the caller.
    // Inline, so a program that never reads the form links no widgets.
    void SendPresetCommand(const std::string& command, std::int16_t presetNo)
    {
        SendPresetCommand(command, presetNo, txtPresetName_->text().toStdString());
    }
    // The same with the preset's name given, not read from the form.
    void SendPresetCommand(const std::string& command, std::int16_t presetNo, const std::string& presetName);
    // Saves a preset as the window's Save does: the name in the product
    // database ("SavePreset"), then on the device, where the positions that
    // carried `replacedName` (the name chosen before) are removed first;
    // the device's names are read again and its patrol list sent. False
    // when the database refused the name (its box shown, nothing sent on).
    bool SavePreset(std::int16_t presetNo, const std::string& presetName, const std::string& replacedName);
    // Removes every device position that carries `removedName`, ascending;
    // each command carries `typedName`, the name the form's box holds.
    void RemoveNamed(const std::string& removedName, const std::string& typedName);
    // Reads the device's own preset names into devicePresetNames.
    void GetDevicePresets();
    // Tells the device to patrol every position that has a name.
    void SendPatrolList();

    // The patrol list text: "sselloc=" and the position for each named
    // position, ascending, nothing between.
    static std::string patrolList(const std::array<std::string, 20>& names);

    // The device's 20 preset names, positions counted from 0.
    const std::array<std::string, 20>& devicePresetNames() const { return devicePresetNames_; }

private:
    DeviceCommandEnvelope& envelope_;
    JobMessenger& messenger_;
    const QLineEdit* txtPresetName_;
    std::array<std::string, 20> devicePresetNames_;
};
