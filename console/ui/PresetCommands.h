#pragma once
#include <QLineEdit>

#include <array>
#include <cstdint>
#include <string>

class DeviceCommandEnvelope;
class JobMessenger;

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
