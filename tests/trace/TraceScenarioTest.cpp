// The steps a trace stands for: each window action one step, its parts (the
// commands a save sends after the database took the name, the player's
// values after a picture change) no steps of their own.
#include "Trace.h"
#include "TraceScenario.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// A job exchange as the job messenger traces it: `what`, the request's
// message nested under `nested`, answered with `type` ("" for a reply
// without one, "failed" for no reply at all).
std::shared_ptr<const TraceEntry> exchange(const std::string& what, const std::string& nested,
                                           const std::string& message, const std::string& type)
{
    auto entry = std::make_shared<TraceEntry>();
    entry->kind = TraceEntry::Kind::Job;
    entry->what = what;
    entry->fields = {{"server", "127.0.0.1:8000"}};
    const std::string reply = type.empty() ? "<KovMSG/>" : "<KovMSG msgtype=\"" + type + "\"/>";
    entry->outcome = type == "failed" ? "cannot connect" : type.empty() ? "reply" : "reply of type " + type;
    entry->detail = "<KovMSG><MsgType>" + what.substr(0, what.find(' ')) + "</MsgType><" + nested + ">" +
                    escaped(message) + "</" + nested + "></KovMSG>\n\n" + (type == "failed" ? "" : reply);
    return entry;
}

std::shared_ptr<const TraceEntry> command(const std::string& name, const std::string& values,
                                          const std::string& type = "")
{
    return exchange("ExecParameter " + name, "Parameter",
                    "<KovMSG><NodeKey>A1</NodeKey><Command>" + name + "</Command>" + values + "</KovMSG>", type);
}

std::shared_ptr<const TraceEntry> job(const std::string& name, const std::string& values,
                                      const std::string& type = "")
{
    return exchange("RunOnlineJob bs_Admin.Device " + name, "JobKovMsg", "<KovMSG>" + values + "</KovMSG>", type);
}

std::shared_ptr<const TraceEntry> call(const std::string& what, const std::string& described = "")
{
    auto entry = std::make_shared<TraceEntry>();
    entry->kind = TraceEntry::Kind::Player;
    entry->what = what;
    entry->outcome = "ok";
    entry->detail = described + "\ndispatch id 0, call";
    return entry;
}

const std::string Quality = "<Contrast>20</Contrast><Hue>0</Hue><Bright>0</Bright><Saturation>0</Saturation>";

struct Case {
    const char* name;
    std::vector<std::shared_ptr<const TraceEntry>> entries;
    const char* steps; // the scenario's steps, after its job server where it has one
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class TracedSteps : public ::testing::TestWithParam<Case> {};

TEST_P(TracedSteps, AreTheActionsDone)
{
    const std::string text = scenarioText(stepsOfTrace(GetParam().entries), "Saved", "traced");
    const std::string head = "# Saved. Variables a run needs: ";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const std::string steps = text.substr(text.find("steps:\n") + 7);
    EXPECT_EQ(steps, GetParam().steps) << text;
}

const Case Cases[] = {
    {"AnAddIsOneStepWithItsPresetLoadAndItsPasswordAVariable",
     {call("Remove cameras"),
      call("Which camera is current?"),
      call("Add camera 127.0.0.1:8080",
           "AddCamera(2, 1, \"di_DLinkCam3\", 53, 100, 0, \"127.0.0.1\", 8000, \"127.0.0.1\", 8080, 1, 3, &0, 0, 0, "
           "0, 2, 0, \"test\", \"A1, B\", \"root\", ***)"),
      job("LoadPresetByNodeKey", "<NodeKey>A1</NodeKey>")},
     "  - job-server: \"127.0.0.1:8000\"\n"
     "  - add-camera: {ip: \"127.0.0.1\", port: \"8080\", account: \"root\", password: \"${PASSWORD}\", node-key: "
     "\"A1, B\", device-key: \"53\", channel: \"1\", device-lib: \"di_DLinkCam3\"}\n"
     "    expect: {type: \"none\"}\n"},
    {"APictureChangeIsOneStepOfTheBarsThatMoved",
     {command("SetVideo", "<Compression>5</Compression><Rotation>0</Rotation>"),
      command("SetQuality", Quality + "<Compression>5</Compression><Rotation>0</Rotation>"), call("Contrast 20"),
      call("Hue 0"), call("Compression level 5"), call("Pause"), call("Play"),
      command("SetVideo", "<Compression>2</Compression><Rotation>0</Rotation>"),
      command("SetQuality", Quality + "<Compression>2</Compression><Rotation>0</Rotation>"), call("Pause"),
      call("Play")},
     "  - job-server: \"127.0.0.1:8000\"\n"
     "  - set-video: {contrast: \"20\", hue: \"0\", brightness: \"0\", saturation: \"0\"}\n"
     "    expect: {type: \"none\"}\n"
     "  - compression: \"2\"\n"
     "    expect: {type: \"none\"}\n"},
    // Refused: the player is not played again, so the tester's Play is a step.
    {"ARefusedPictureChangeLeavesTheNextPlayAStep",
     {command("SetVideo", "<Compression>5</Compression><Rotation>1</Rotation>"),
      command("SetQuality", Quality + "<Compression>5</Compression><Rotation>1</Rotation>", "E"), call("Play")},
     "  - job-server: \"127.0.0.1:8000\"\n"
     "  - rotation: \"1\"\n"
     "    expect: {type: \"E\"}\n"
     "  - play:\n"},
    {"ASaveIsOneStepWhateverItSendsAfterTheDatabase",
     {job("SavePreset", "<NodeKey>A1</NodeKey><PresetNo>3</PresetNo><PresetName>Gate</PresetName>"),
      command("RemovePreset", "<PresetNo>1</PresetNo>"), command("SetPreset", "<PresetNo>3</PresetNo>"),
      command("GetConfig", ""), command("SetPatrolList", "<PatrolList>sselloc=2</PatrolList>", "W"),
      command("RemovePreset", "<PresetNo>2</PresetNo>"), command("GetConfig", "")},
     "  - job-server: \"127.0.0.1:8000\"\n"
     "  - preset-save: {no: \"3\", name: \"Gate\"}\n"
     "    expect: {type: \"W\"}\n"
     "  - preset-remove: \"2\"\n"
     "    expect: {type: \"none\"}\n"},
    // Refused: nothing was sent after it, so the tester's Remove is a step.
    {"ARefusedSaveLeavesTheNextRemoveAStep",
     {job("SavePreset", "<PresetNo>3</PresetNo><PresetName>Gate</PresetName>", "E"),
      command("RemovePreset", "<PresetNo>2</PresetNo>")},
     "  - job-server: \"127.0.0.1:8000\"\n"
     "  - preset-save: {no: \"3\", name: \"Gate\"}\n"
     "    expect: {type: \"E\"}\n"
     "  - preset-remove: \"2\"\n"
     "    expect: {type: \"none\"}\n"},
    {"MovesAndSwitches",
     {call("Pan left (-3)"), call("Zoom in (+3)"), call("Stop moving"), call("Speed 4"), call("Decoding off"),
      call("Talk on"), call("Go home"), call("Play"), call("Option 24 on"), call("Option 33 on")},
     "  - pan-left:\n  - zoom-in:\n  - stop:\n  - speed: \"4\"\n  - decode: \"off\"\n  - talk: \"on\"\n"
     "  - home:\n  - play:\n"},
    // No reply, nothing to expect of it.
    {"AFailedRequestIsAStepWithoutAnExpectation",
     {command("SetDOon", "", "failed"), command("GoPreset", "<PresetNo>4</PresetNo>", "M")},
     "  - job-server: \"127.0.0.1:8000\"\n"
     "  - do-on:\n"
     "  - preset-choose: \"4\"\n"
     "    expect: {type: \"M\"}\n"},
};

INSTANTIATE_TEST_SUITE_P(Trace, TracedSteps, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
