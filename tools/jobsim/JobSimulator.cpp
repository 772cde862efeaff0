/*
 * Turns one request text into one reply text. answer reads the outer message and the one nested in
 * it, logs what it found, applies a configured refusal, and hands the command to runJob or
 * runDeviceCommand, which fill the reply or throw. The exception type picks the answer: Refusal
 * gives type E, other runtime errors give type S. Device state is held by node key for as long as
 * the simulator lives, and one mutex covers it and the preset store while a command runs.
 */
#include "JobSimulator.h"

#include "WholeNumber.h"

#include <stdexcept>

namespace {

// Errmsgno of jobsim's own answers.
constexpr const char* UnreadableRequest = "9001";
// Also sent with type M, where the command was carried out.
constexpr const char* RefusedAsAsked = "9010";
// Sent for every Refusal; storablePresetName is the one place that throws one.
constexpr const char* UnstorableName = "9020";

// A request jobsim cannot read or run; answered with type S.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request jobsim understood but will not carry out; answered as an error (E).
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a missing value into a BadRequest, so callers need no null check. A value that is present
// but empty is returned as it is.
const std::string& required(const KovMessage& message, const std::string& name)
{
    const std::string* value = message.find(name);
    if (!value)
        throw BadRequest("The request has no value \"" + name + "\"");
    return *value;
}

int wholeNumberIn(const KovMessage& message, const std::string& name, int lowest, int highest)
{
    // std::invalid_argument is no std::runtime_error and would slip past the handlers in answer,
    // so it is turned into a BadRequest. One thrown by required passes through untouched.
    try {
        return wholeNumber("\"" + name + "\"", required(message, name), lowest, highest);
    } catch (const std::invalid_argument& wrong) {
        throw BadRequest(wrong.what());
    }
}

// The reply's message type with jobsim's number and description.
void markType(KovWriter& reply, const std::string& type, const std::string& number, const std::string& content)
{
    reply.attribute("msgtype", type);
    reply.attribute("Errmsgno", number);
    reply.attribute("ErrSource", "jobsim");
    reply.attribute("Errcontent", content);
}

// The device's configuration carries its preset names raw in a CDATA
// section, which "]]>" would end: such a name could not come back whole.
std::string storablePresetName(const KovMessage& message)
{
    const std::string& name = required(message, "PresetName");
    if (name.find("]]>") != std::string::npos)
        throw Refusal("The preset name \"" + name
                      + "\" holds \"]]>\", which the device's configuration cannot carry; choose another name");
    return name;
}

std::string unreadable(const std::string& description)
{
    KovWriter reply;
    markType(reply, "S", UnreadableRequest, description);
    return reply.text();
}

// The device's preset table as its configuration reports it: one CR LF line
// per position, numbered from 0, closed by an empty line.
std::string presetBlock(const std::array<std::string, 20>& names)
{
    // With "Door" saved as preset 1, the first line after the opening tag is {0,0,0,0},Door. An
    // unused position keeps its line, with nothing after the comma.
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
    // Filled step by step, so a request that fails midway is still logged with everything read up
    // to then.
    LoggedRequest logged;
    // Declared outside the try block because the command reads its values from it further down.
    KovMessage nested;
    try {
        const KovMessage request = KovMessage::read(requestText);
        logged.attributes = request.attributes;
        logged.values = request.values;
        logged.msgType = required(request, "MsgType");
        if (logged.msgType == "RunOnlineJob") {
            logged.job = required(request, "JobProgID");
            logged.command = required(request, "JobCommand");
            logged.nestedName = "JobKovMsg";
        } else if (logged.msgType == "ExecParameter")
            logged.nestedName = "Parameter";
        else
            throw BadRequest("Unknown message type \"" + logged.msgType + "\"");
        // Catches the nested message's own read error, to log it with that message, and passes it
        // on as a BadRequest for the outer handler to answer.
        try {
            nested = KovMessage::read(required(request, logged.nestedName));
            logged.nested.attributes = nested.attributes;
            logged.nested.values = nested.values;
        } catch (const MessageError& error) {
            logged.nested.error = error.what();
            throw BadRequest("\"" + logged.nestedName + "\" is no readable message: " + error.what());
        }
        if (logged.msgType == "ExecParameter")
            logged.command = required(nested, "Command");
    } catch (const std::runtime_error& error) { // BadRequest or MessageError
        // nestedName is set once the outer message has been recognised, so an error recorded here
        // belongs to the outer message.
        if (logged.msgType.empty() || logged.nestedName.empty())
            logged.error = error.what();
        log_.write(logged);
        return unreadable(error.what());
    }
    // Logged before the refusal and the command, so requests that are refused or fail later are in
    // the log too.
    log_.write(logged);

    KovWriter reply;
    const auto refusal = refusals_.find(logged.command);
    // S, E and W end here, before the command runs. M is applied after it has run, and "none"
    // matches neither test, so the command is answered as usual.
    if (refusal != refusals_.end() && (refusal->second == "S" || refusal->second == "E" || refusal->second == "W")) {
        markType(reply, refusal->second, RefusedAsAsked, logged.command + " refused as asked (--refuse)");
        return reply.text();
    }
    try {
        // Jobs and device commands share one lock, so answers on several threads cannot interleave
        // their changes.
        const std::lock_guard lock(mutex_);
        if (logged.msgType == "RunOnlineJob")
            runJob(logged.job, logged.command, nested, reply);
        else
            runDeviceCommand(logged.command, nested, reply);
    } catch (const Refusal& refusal) {
        // A fresh writer leaves out anything the command may have put into reply before it threw.
        KovWriter refused;
        markType(refused, "E", UnstorableName, refusal.what());
        return refused.text();
    } catch (const std::runtime_error& error) { // BadRequest, or the preset store's failure
        return unreadable(error.what());
    }
    // Reached only when the command went through; one that fails is answered with S or E even when
    // M is configured.
    if (refusal != refusals_.end() && refusal->second == "M")
        markType(reply, "M", RefusedAsAsked, logged.command + " done; confirmation asked for (--refuse)");
    return reply.text();
}

void JobSimulator::runJob(const std::string& job, const std::string& command, const KovMessage& message,
                          KovWriter& reply)
{
    if (job != "bs_Admin.Device")
        throw BadRequest("Unknown job \"" + job + "\"");
    const std::string& nodeKey = required(message, "NodeKey");
    if (command == "LoadPresetByNodeKey") {
        std::vector<KovWriter::Row> rows;
        for (const auto& [number, name] : presets_.load(nodeKey))
            rows.push_back({{"PresetNo", std::to_string(number)}, {"PresetName", name}});
        reply.table("TblPresetConfig", rows);
    } else if (command == "SavePreset")
        presets_.save(nodeKey, wholeNumberIn(message, "PresetNo", 1, 20), storablePresetName(message));
    else
        throw BadRequest("Unknown command \"" + command + "\" of job " + job);
}

void JobSimulator::runDeviceCommand(const std::string& command, const KovMessage& message, KovWriter& reply)
{
    // Creates the device with its defaults the first time a key is named, whatever the command:
    // QueryQuality on a new key answers Compression 5 and 0 for the rest.
    Device& device = devices_[required(message, "NodeKey")];
    if (command == "SetDOon" || command == "SetDOoff") {
        device.digitalOutput = command == "SetDOon";
        reply.value("DigitalOutput", device.digitalOutput ? "1" : "0");
    } else if (command == "SetVideo" || command == "SetQuality") {
        const std::vector<std::string> names = command == "SetVideo"
            ? std::vector<std::string>{"Compression", "Rotation"}
            : std::vector<std::string>{"Contrast", "Hue", "Bright", "Saturation", "Compression", "Rotation"};
        // Every value is checked before one is stored, so a bad Rotation leaves the old
        // Compression in place.
        std::map<std::string, std::string> taken;
        for (const std::string& name : names)
            taken[name] = std::to_string(wholeNumberIn(message, name, -32768, 32767));
        for (const auto& [name, value] : taken)
            device.picture[name] = value;
    } else if (command == "QueryQuality") {
        for (const char* name : {"Contrast", "Hue", "Bright", "Saturation", "Compression", "Rotation"})
            reply.value(name, device.picture[name]);
    } else if (command == "GoPreset") {
        device.currentPreset = wholeNumberIn(message, "PresetNo", 1, 20);
    } else if (command == "SetPreset") {
        const int number = wholeNumberIn(message, "PresetNo", 1, 20);
        // Numbers 1 to 20 go to indexes 0 to 19, so preset 5 shows up in GetConfig at position 4.
        device.presetNames[static_cast<std::size_t>(number - 1)] = storablePresetName(message);
    } else if (command == "RemovePreset") {
        // Counts from 0 like the positions in GetConfig, unlike SetPreset: the name set as number
        // 5 is removed with 4. Removing an empty one changes nothing.
        device.presetNames[static_cast<std::size_t>(wholeNumberIn(message, "PresetNo", 0, 19))].clear();
    } else if (command == "GetConfig") {
        // Written raw, which relies on storablePresetName having kept "]]>" out; SetPreset, the
        // only command that stores a name here, goes through it.
        reply.rawValue("Config", presetBlock(device.presetNames));
    } else if (command == "SetPatrolList") {
        device.patrolList = required(message, "PatrolList");
        reply.value("PatrolList", device.patrolList);
    } else
        throw BadRequest("Unknown device command \"" + command + "\"");
}
