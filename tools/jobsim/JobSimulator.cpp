#include "JobSimulator.h"

#include "ReplyWriter.h"

#include "Failure.h"
#include "MessageDocument.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace {

// Errmsgno of jobsim's own answers.
constexpr const char* UnreadableRequest = "9001";
constexpr const char* RefusedAsAsked = "9010";
constexpr const char* UnstorableName = "9020";

// A request jobsim understood but will not carry out; answered as an error (E).
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const std::string* find(const std::vector<MessageDocument::NamedText>& values, const std::string& name)
{
    const auto found = std::find_if(values.begin(), values.end(), [&](const auto& item) { return item.first == name; });
    return found == values.end() ? nullptr : &found->second;
}

std::string required(const std::vector<MessageDocument::NamedText>& values, const std::string& name)
{
    const std::string* value = find(values, name);
    if (!value)
        throw Failure("The request has no value \"" + name + "\"");
    return *value;
}

int wholeNumber(const MessageDocument& message, const std::string& name, int lowest, int highest)
{
    const std::string text = message.GetValue(name);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < lowest || number > highest)
        throw Failure("\"" + name + "\" must be a whole number from " + std::to_string(lowest) + " to "
                      + std::to_string(highest) + ", not \"" + text + "\"");
    return number;
}

// The device's configuration carries its preset names raw in a CDATA
// section, which "]]>" would end: such a name could not come back whole.
std::string storablePresetName(const MessageDocument& message)
{
    std::string name = message.GetValue("PresetName");
    if (name.find("]]>") != std::string::npos)
        throw Refusal("The preset name \"" + name
                      + "\" holds \"]]>\", which the device's configuration cannot carry; choose another name");
    return name;
}

std::string unreadable(const std::string& description)
{
    ReplyWriter reply;
    reply.messageType("S", UnreadableRequest, description);
    return reply.text();
}

// The device's preset table as its configuration reports it: one CR LF line
// per position, numbered from 0, closed by an empty line.
std::string presetBlock(const std::array<std::string, 20>& names)
{
    std::string block = "<presets>\r\n";
    for (std::size_t position = 0; position < names.size(); ++position)
        block += "{" + std::to_string(position) + ",0,0,0}," + names[position] + "\r\n";
    return block + "\r\n</presets>";
}

} // namespace

JobSimulator::JobSimulator(const JobsimOptions& options, PresetStore& presets, RequestLog& log)
    : refusals_(options.refusals), presets_(presets), log_(log)
{
}

std::string JobSimulator::answer(const std::string& requestText)
{
    LoggedRequest logged;
    MessageDocument request;
    MessageDocument nested;
    try {
        request.LoadXml(requestText);
        logged.attributes = request.ListAttributes();
        logged.values = request.ListValues();
        logged.msgType = required(logged.values, "MsgType");
        if (logged.msgType == "RunOnlineJob") {
            logged.job = required(logged.values, "JobProgID");
            logged.command = required(logged.values, "JobCommand");
            logged.nestedName = "JobKovMsg";
        } else if (logged.msgType == "ExecParameter")
            logged.nestedName = "Parameter";
        else
            throw Failure("Unknown message type \"" + logged.msgType + "\"");
        try {
            nested.LoadXml(required(logged.values, logged.nestedName));
            logged.nested.attributes = nested.ListAttributes();
            logged.nested.values = nested.ListValues();
        } catch (const Failure& failure) {
            logged.nested.error = failure.what();
            throw Failure("\"" + logged.nestedName + "\" is no readable message: " + failure.what());
        }
        if (logged.msgType == "ExecParameter")
            logged.command = required(logged.nested.values, "Command");
    } catch (const Failure& failure) {
        if (logged.msgType.empty() || logged.nestedName.empty())
            logged.error = failure.what();
        log_.write(logged);
        return unreadable(failure.what());
    }
    log_.write(logged);

    ReplyWriter reply;
    const auto refusal = refusals_.find(logged.command);
    if (refusal != refusals_.end() && (refusal->second == "S" || refusal->second == "E" || refusal->second == "W")) {
        reply.messageType(refusal->second, RefusedAsAsked, logged.command + " refused as asked (--refuse)");
        return reply.text();
    }
    try {
        const std::lock_guard lock(mutex_);
        if (logged.msgType == "RunOnlineJob")
            runJob(logged.job, logged.command, nested, reply);
        else
            runDeviceCommand(logged.command, nested, reply);
    } catch (const Refusal& refusal) {
        ReplyWriter refused;
        refused.messageType("E", UnstorableName, refusal.what());
        return refused.text();
    } catch (const Failure& failure) {
        return unreadable(failure.what());
    }
    if (refusal != refusals_.end() && refusal->second == "M")
        reply.messageType("M", RefusedAsAsked, logged.command + " done; confirmation asked for (--refuse)");
    return reply.text();
}

void JobSimulator::runJob(const std::string& job, const std::string& command, const MessageDocument& message,
                          ReplyWriter& reply)
{
    if (job != "bs_Admin.Device")
        throw Failure("Unknown job \"" + job + "\"");
    const std::string nodeKey = message.GetValue("NodeKey");
    if (command == "LoadPresetByNodeKey") {
        std::vector<std::vector<std::pair<std::string, std::string>>> rows;
        for (const auto& [number, name] : presets_.load(nodeKey))
            rows.push_back({{"PresetNo", std::to_string(number)}, {"PresetName", name}});
        reply.table("TblPresetConfig", rows);
    } else if (command == "SavePreset")
        presets_.save(nodeKey, wholeNumber(message, "PresetNo", 1, 20), storablePresetName(message));
    else
        throw Failure("Unknown command \"" + command + "\" of job " + job);
}

void JobSimulator::runDeviceCommand(const std::string& command, const MessageDocument& message, ReplyWriter& reply)
{
    Device& device = devices_[message.GetValue("NodeKey")];
    if (command == "SetDOon" || command == "SetDOoff") {
        device.digitalOutput = command == "SetDOon";
        reply.value("DigitalOutput", device.digitalOutput ? "1" : "0");
    } else if (command == "SetVideo" || command == "SetQuality") {
        const std::vector<std::string> names = command == "SetVideo"
            ? std::vector<std::string>{"Compression", "Rotation"}
            : std::vector<std::string>{"Contrast", "Hue", "Bright", "Saturation", "Compression", "Rotation"};
        std::map<std::string, std::string> taken;
        for (const std::string& name : names)
            taken[name] = std::to_string(wholeNumber(message, name, -32768, 32767));
        for (const auto& [name, value] : taken)
            device.picture[name] = value;
    } else if (command == "QueryQuality") {
        for (const char* name : {"Contrast", "Hue", "Bright", "Saturation", "Compression", "Rotation"})
            reply.value(name, device.picture[name]);
    } else if (command == "GoPreset") {
        device.currentPreset = wholeNumber(message, "PresetNo", 1, 20);
    } else if (command == "SetPreset") {
        const int number = wholeNumber(message, "PresetNo", 1, 20);
        device.presetNames[static_cast<std::size_t>(number - 1)] = storablePresetName(message);
    } else if (command == "RemovePreset") {
        device.presetNames[static_cast<std::size_t>(wholeNumber(message, "PresetNo", 0, 19))].clear();
    } else if (command == "GetConfig") {
        reply.rawValue("Config", presetBlock(device.presetNames));
    } else if (command == "SetPatrolList") {
        device.patrolList = message.GetValue("PatrolList");
        reply.value("PatrolList", device.patrolList);
    } else
        throw Failure("Unknown device command \"" + command + "\"");
}
