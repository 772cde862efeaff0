#include "PresetCommands.h"

#include "DeviceCommandEnvelope.h"
#include "JobMessenger.h"
#include "MessageDocument.h"
#include "PresetBlockScanner.h"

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

void PresetCommands::GetDevicePresets()
{
    MessageDocument doc;
    doc.Clear();
    composeDeviceCommand(doc, DeviceCommand::standard(envelope_.device(), "GetConfig"), envelope_.device());
    const std::string reply = messenger_.SubmitParameter(doc.GetXml());
    scanPresetBlock(reply, devicePresetNames_);
}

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
