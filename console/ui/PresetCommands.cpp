/*
 * Sends preset and patrol commands through the envelope and keeps the preset names last read from
 * the device. A save passes through the database job first, then removal of the old name, the new
 * preset, a fresh read of the names and the patrol list. RemoveNamed and SendPatrolList work from
 * the stored names, so their result depends on when GetDevicePresets last ran.
 */
#include "PresetCommands.h"

#include "DeviceCommandEnvelope.h"
#include "JobMessenger.h"
#include "MessageDocument.h"
#include "NumericConversion.h"
#include "PresetBlockScanner.h"

void eachSavedPreset(const MessageDocument& reply, const std::function<void(int, const std::string&)>& each)
{
    MessageDocument table = reply.SelectDocument("/KovMSG/TblPresetConfig");
    const std::int16_t rows = toInt16(static_cast<double>(table.GetRecordCount("TblPresetConfig")));
    for (std::int16_t row = 0; row < rows; ++row) {
        each(table.GetIntValue("PresetNo"), table.GetValue("PresetName"));
        table.MoveNext();
    }
}

void PresetCommands::SendPresetCommand(const std::string& command, std::int16_t presetNo,
                                       const std::string& presetName)
{
    envelope_.send(
        [&] {
            DeviceCommand described = DeviceCommand::standard(envelope_.device(), command);
            described.values = {{"PresetNo", std::to_string(presetNo)}, {"PresetName", presetName}};
            return described;
        },
        ReplyHandling::Presented);
}

bool PresetCommands::SavePreset(std::int16_t presetNo, const std::string& presetName,
                                const std::string& replacedName)
{
    MessageDocument& doc = messenger_.compose();
    doc.SetValue("NodeKey", envelope_.device().NodeKey, 0);
    doc.SetValue("PresetNo", std::to_string(presetNo), 0);
    doc.SetValue("PresetName", presetName, 0);
    const std::string& reply = messenger_.sendComposedJob("bs_Admin.Device", "SavePreset");
    // A reported refusal ends the save here, before the device has been sent anything.
    if (messenger_.ShowMessage(reply, true, "", ""))
        return false;
    // Removal uses the names read before this save, so it must precede SetPreset and the new read.
    // Run last, a save that keeps its name could remove the preset it had just set.
    RemoveNamed(replacedName, presetName);
    SendPresetCommand("SetPreset", presetNo, presetName);
    GetDevicePresets();
    // The patrol list is built from the stored names, so it follows the read that brings in the
    // new one.
    SendPatrolList();
    return true;
}

// An empty removedName matches nothing, so unnamed positions get no command. If positions 2 and 5
// both carry the name, two RemovePreset commands go out, for 2 and then 5. The stored names stay
// as they were until GetDevicePresets runs.
void PresetCommands::RemoveNamed(const std::string& removedName, const std::string& typedName)
{
    // The device numbers its positions from 0.
    for (std::size_t position = 0; position < devicePresetNames_.size(); ++position)
        if (!removedName.empty() && devicePresetNames_[position] == removedName)
            SendPresetCommand("RemovePreset", static_cast<std::int16_t>(position), typedName);
}

void PresetCommands::GetDevicePresets()
{
    MessageDocument doc;
    doc.Clear();
    composeDeviceCommand(doc, DeviceCommand::standard(envelope_.device(), "GetConfig"), envelope_.device());
    const std::string reply = messenger_.SubmitParameter(doc.GetXml());
    scanPresetBlock(reply, devicePresetNames_);
}

// Names at positions 0 and 4 give "sselloc=0sselloc=4"; with no names the text is empty, and
// SendPatrolList still sends it.
std::string PresetCommands::patrolList(const std::array<std::string, 20>& names)
{
    std::string list;
    for (std::size_t position = 0; position < names.size(); ++position)
        if (!names[position].empty())
            list += "sselloc=" + std::to_string(position);
    return list;
}

void PresetCommands::SendPatrolList()
{
    const std::string list = patrolList(devicePresetNames_);
    envelope_.send(
        [&] {
            DeviceCommand described = DeviceCommand::standard(envelope_.device(), "SetPatrolList");
            described.values = {{"PatrolList", list}};
            return described;
        },
        ReplyHandling::Presented);
}
