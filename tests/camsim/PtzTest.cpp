// The PTZ service of a running camsim: moves take time and end where asked;
// home, presets and the preset tour. Tests wait on GetStatus, never on a
// fixed sleep.
#include "CamsimProcess.h"
#include "HeadStatus.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A flat copy of HeadStatus, so tests can compare pan, tilt and zoom directly.
struct Status {
    double pan = 0, tilt = 0, zoom = 0;
    bool moving = false;
};

// Starts a camsim process of its own for every test, so positions, homes and presets left by one
// test can't reach the next. The helpers send SOAP to a camera's ONVIF port and read the head back
// through GetStatus; a test that needs a settled position calls stillness() between a move and its
// checks.
class CamsimPtz : public testing::Test {
protected:
    void SetUp() override { camsim = std::make_unique<CamsimProcess>(2); }

    SoapReply ptz(const std::string& operation, int camera = 0)
    {
        return onvifCall(camsim->onvifPort(camera), PtzService, operation);
    }
    Status status(int camera = 0) { return statusOf(headStatus(camsim->onvifPort(camera))); }
    // Polls GetStatus until the head stands still.
    Status stillness(int camera = 0)
    {
        const auto still = headAtRest(camsim->onvifPort(camera));
        if (!still)
            ADD_FAILURE() << "the head never stood still";
        // ADD_FAILURE marks the test failed but doesn't end it, so the caller still gets the
        // position of the moment.
        return still ? statusOf(*still) : status(camera);
    }
    // Polls until the head is at (pan, tilt, zoom).
    bool reaches(double pan, double tilt, double zoom)
    {
        // Watches the first camera. The tolerance of 0.001 on all three axes lets a poll count as
        // an arrival without exact equality.
        return waitForHead(camsim->onvifPort(), [=](const HeadStatus& now) {
                   return std::abs(now.position.pan - pan) < 1e-3 && std::abs(now.position.tilt - tilt) < 1e-3
                       && std::abs(now.position.zoom - zoom) < 1e-3;
               }).has_value();
    }
    static Status statusOf(const HeadStatus& head)
    {
        return {head.position.pan, head.position.tilt, head.position.zoom, head.moving};
    }
    // `speed` is a complete Speed element, or empty to leave it out. std::to_string writes six
    // decimals: 0.25 goes out exactly, but 1.0 / 3 as 0.333333, so a test using such a value has
    // to compare with a tolerance.
    static std::string absoluteMove(double pan, double tilt, double zoom, const std::string& speed = "")
    {
        return "<tptz:AbsoluteMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Position><tt:PanTilt x=\""
            + std::to_string(pan) + "\" y=\"" + std::to_string(tilt) + "\"/><tt:Zoom x=\"" + std::to_string(zoom)
            + "\"/></tptz:Position>" + speed + "</tptz:AbsoluteMove>";
    }
    // Saves the place where the head is now, so the head must have arrived before the call. The
    // token comes from the reply, and callers check that it isn't empty.
    std::string setPreset(const std::string& name)
    {
        return ptz("<tptz:SetPreset><tptz:ProfileToken>main</tptz:ProfileToken><tptz:PresetName>" + name
                   + "</tptz:PresetName></tptz:SetPreset>")
            .text("PresetToken");
    }

    std::unique_ptr<CamsimProcess> camsim;
};

TEST_F(CamsimPtz, AbsoluteMoveTakesTimeAndEndsAtItsTarget)
{
    ASSERT_EQ(ptz(absoluteMove(0.8, -0.6, 0.5)).status, 200);
    // Asked straight after the move, without waiting: a head that jumped to its target would
    // already stand at 0.8 and fail both checks.
    const Status underway = status();
    EXPECT_TRUE(underway.moving);
    EXPECT_LT(underway.pan, 0.8);
    const Status end = stillness();
    EXPECT_DOUBLE_EQ(end.pan, 0.8);
    EXPECT_DOUBLE_EQ(end.tilt, -0.6);
    EXPECT_DOUBLE_EQ(end.zoom, 0.5);
    // Only the camera asked moved.
    EXPECT_DOUBLE_EQ(status(1).pan, 0);
}

// Pan crosses one unit a second at full speed: at a quarter of it, the head
// covers about a quarter unit a second, timed between two looks.
TEST_F(CamsimPtz, MovesAtTheRequestedSpeed)
{
    // Just the pan speed matters here, since tilt is already at its target of 0.
    ASSERT_EQ(ptz(absoluteMove(1, 0, 0, "<tptz:Speed><tt:PanTilt x=\"0.25\" y=\"1\"/></tptz:Speed>")).status, 200);
    const auto firstLook = std::chrono::steady_clock::now();
    const Status first = status();
    Status later = first;
    // At a quarter unit a second the 0.2 units take about 0.8 s, well short of the target at 1, so
    // the head must still be moving afterwards. The 20 s limit ends the loop if it never gets that
    // far.
    while (later.pan < first.pan + 0.2 && std::chrono::steady_clock::now() < firstLook + 20s) {
        std::this_thread::sleep_for(20ms);
        later = status();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstLook).count();
    EXPECT_TRUE(later.moving);
    const double rate = (later.pan - first.pan) / seconds;
    // The time includes the status requests themselves, so the bounds are wide: 0.125 to 0.375
    // units a second.
    EXPECT_GT(rate, 0.25 * 0.5);
    EXPECT_LT(rate, 0.25 * 1.5);
}

TEST_F(CamsimPtz, RelativeMoveStepsFromWhereTheHeadIsAndStopsAtTheEnd)
{
    // Sent through the sub profile, while the result is read from the camera's head.
    const auto step = [&](double pan, double tilt, double zoom) {
        return ptz("<tptz:RelativeMove><tptz:ProfileToken>sub</tptz:ProfileToken><tptz:Translation><tt:PanTilt x=\""
                   + std::to_string(pan) + "\" y=\"" + std::to_string(tilt) + "\"/><tt:Zoom x=\"" + std::to_string(zoom)
                   + "\"/></tptz:Translation><tptz:Speed><tt:PanTilt x=\"1\" y=\"1\"/><tt:Zoom x=\"1\"/></tptz:Speed>"
                     "</tptz:RelativeMove>")
            .status;
    };
    ASSERT_EQ(step(0.5, -0.25, 0.25), 200);
    Status end = stillness();
    EXPECT_DOUBLE_EQ(end.pan, 0.5);
    EXPECT_DOUBLE_EQ(end.tilt, -0.25);
    EXPECT_DOUBLE_EQ(end.zoom, 0.25);
    // Each axis would overshoot its range: 0.5 + 0.75 is 1.25 and ends at 1, -0.25 - 1 is -1.25
    // and ends at -1, and 0.25 - 0.5 is -0.25 and ends at 0, as zoom has no negative side.
    ASSERT_EQ(step(0.75, -1, -0.5), 200);
    end = stillness();
    EXPECT_DOUBLE_EQ(end.pan, 1);
    EXPECT_DOUBLE_EQ(end.tilt, -1);
    EXPECT_DOUBLE_EQ(end.zoom, 0);
}

TEST_F(CamsimPtz, ContinuousMoveEndsAtItsTimeoutOrAtStop)
{
    ASSERT_EQ(ptz("<tptz:ContinuousMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Velocity><tt:PanTilt "
                  "x=\"-0.5\" y=\"0.5\"/></tptz:Velocity><tptz:Timeout>PT0.4S</tptz:Timeout></tptz:ContinuousMove>")
                  .status,
              200);
    EXPECT_TRUE(status().moving);
    const Status timedOut = stillness();
    // 0.4 s at half speed: a fifth of a unit, left and up.
    EXPECT_NEAR(timedOut.pan, -0.2, 1e-6);
    EXPECT_NEAR(timedOut.tilt, 0.2, 1e-6);

    // No Timeout in this request: the zoom has to be under way still when Stop arrives.
    ASSERT_EQ(ptz("<tptz:ContinuousMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Velocity><tt:Zoom "
                  "x=\"0.1\"/></tptz:Velocity></tptz:ContinuousMove>")
                  .status,
              200);
    EXPECT_TRUE(status().moving);
    ASSERT_EQ(ptz("<tptz:Stop><tptz:ProfileToken>main</tptz:ProfileToken><tptz:PanTilt>true</tptz:PanTilt>"
                  "<tptz:Zoom>true</tptz:Zoom></tptz:Stop>")
                  .status,
              200);
    // One look without stillness(), because the head must already stand when Stop has been
    // answered. A zoom above 0 shows that it stopped on its way and wasn't put back, and the
    // second reading that it stays there.
    const Status stopped = status();
    EXPECT_FALSE(stopped.moving);
    EXPECT_GT(stopped.zoom, 0);
    EXPECT_DOUBLE_EQ(status().zoom, stopped.zoom);
}

TEST_F(CamsimPtz, GoesHomeWhereverHomeWasSet)
{
    ASSERT_EQ(ptz(absoluteMove(-0.5, 0.5, 0.25)).status, 200);
    // SetHomePosition carries no coordinates and takes the head's place, so the move has to be
    // over first.
    stillness();
    ASSERT_EQ(ptz("<tptz:SetHomePosition><tptz:ProfileToken>main</tptz:ProfileToken></tptz:SetHomePosition>").status,
              200);
    // Leaves the new home on all three axes; otherwise GotoHomePosition could pass without moving
    // anything.
    ASSERT_EQ(ptz(absoluteMove(0.5, -0.5, 1)).status, 200);
    stillness();
    ASSERT_EQ(ptz("<tptz:GotoHomePosition><tptz:ProfileToken>main</tptz:ProfileToken></tptz:GotoHomePosition>").status,
              200);
    const Status home = stillness();
    EXPECT_DOUBLE_EQ(home.pan, -0.5);
    EXPECT_DOUBLE_EQ(home.tilt, 0.5);
    EXPECT_DOUBLE_EQ(home.zoom, 0.25);
}

TEST_F(CamsimPtz, PresetsAreSavedVisitedAndRemoved)
{
    ASSERT_EQ(ptz(absoluteMove(0.25, 0.75, 0.5)).status, 200);
    stillness();
    const std::string gate = setPreset("Gate");
    ASSERT_FALSE(gate.empty());
    // Written out in place of setPreset(), which returns just the token and would hide the fault
    // code.
    EXPECT_EQ(ptz("<tptz:SetPreset><tptz:ProfileToken>main</tptz:ProfileToken><tptz:PresetName>Gate"
                  "</tptz:PresetName></tptz:SetPreset>")
                  .faultSubcode(),
              "ter:PresetExist");
    const SoapReply listed = ptz("<tptz:GetPresets><tptz:ProfileToken>main</tptz:ProfileToken></tptz:GetPresets>");
    // pugixml answers lookups on a missing node with empty values, so an absent preset fails the
    // comparisons below and doesn't crash the test.
    const pugi::xml_node preset = listed.find("Preset");
    EXPECT_EQ(preset.attribute("token").value(), gate);
    EXPECT_EQ(std::string(preset.child_value("tt:Name")), "Gate");
    EXPECT_EQ(preset.child("tt:PTZPosition").child("tt:PanTilt").attribute("y").as_double(), 0.75);

    ASSERT_EQ(ptz(absoluteMove(-1, -1, 0)).status, 200);
    stillness();
    // Kept in a variable because the same request is sent again after the removal, where it must
    // fail.
    const std::string gotoGate = "<tptz:GotoPreset><tptz:ProfileToken>main</tptz:ProfileToken><tptz:PresetToken>"
        + gate + "</tptz:PresetToken></tptz:GotoPreset>";
    ASSERT_EQ(ptz(gotoGate).status, 200);
    const Status there = stillness();
    EXPECT_DOUBLE_EQ(there.pan, 0.25);
    EXPECT_DOUBLE_EQ(there.tilt, 0.75);
    EXPECT_DOUBLE_EQ(there.zoom, 0.5);

    const std::string remove = "<tptz:RemovePreset><tptz:ProfileToken>main</tptz:ProfileToken><tptz:PresetToken>"
        + gate + "</tptz:PresetToken></tptz:RemovePreset>";
    EXPECT_EQ(ptz(remove).status, 200);
    EXPECT_FALSE(ptz("<tptz:GetPresets><tptz:ProfileToken>main</tptz:ProfileToken></tptz:GetPresets>").find("Preset"));
    EXPECT_EQ(ptz(gotoGate).faultSubcode(), "ter:NoToken");
    EXPECT_EQ(ptz(remove).faultSubcode(), "ter:NoToken");
}

TEST_F(CamsimPtz, PresetTourVisitsThePresetsInTurnUntilStopped)
{
    const std::string operate = "<tptz:OperatePresetTour><tptz:ProfileToken>main</tptz:ProfileToken>"
                                "<tptz:PresetTourToken>tour_1</tptz:PresetTourToken><tptz:Operation>";
    // No preset has been saved yet, so there is nothing to tour.
    EXPECT_EQ(ptz(operate + "Start</tptz:Operation></tptz:OperatePresetTour>").faultSubcode(), "ter:PresetTourEmpty");

    for (const auto& [pan, name] : {std::pair{0.5, "East"}, std::pair{-0.5, "West"}}) {
        ASSERT_EQ(ptz(absoluteMove(pan, 0, 0, "<tptz:Speed><tt:PanTilt x=\"1\" y=\"1\"/></tptz:Speed>")).status, 200);
        stillness();
        ASSERT_FALSE(setPreset(name).empty());
    }
    // Parks the head away from both presets, at tilt 0.5, so that the first arrival in the east
    // can't be a leftover from the setup.
    ASSERT_EQ(ptz(absoluteMove(0, 0.5, 0, "<tptz:Speed><tt:PanTilt x=\"1\" y=\"1\"/></tptz:Speed>")).status, 200);
    stillness();
    ASSERT_EQ(ptz(operate + "Start</tptz:Operation></tptz:OperatePresetTour>").status, 200);
    const SoapReply tours = ptz("<tptz:GetPresetTours><tptz:ProfileToken>main</tptz:ProfileToken></tptz:GetPresetTours>");
    EXPECT_EQ(tours.text("State"), "Touring");
    EXPECT_EQ(tours.find("PresetTour").select_nodes("tt:TourSpot").size(), 2u);
    // The order of these waits is the check: east before west, as the presets were saved, then
    // east again to show that the tour starts over after its last spot.
    EXPECT_TRUE(reaches(0.5, 0, 0));
    EXPECT_TRUE(reaches(-0.5, 0, 0));
    EXPECT_TRUE(reaches(0.5, 0, 0)); // and round again

    ASSERT_EQ(ptz(operate + "Stop</tptz:Operation></tptz:OperatePresetTour>").status, 200);
    EXPECT_FALSE(status().moving);
    EXPECT_EQ(ptz("<tptz:GetPresetTours><tptz:ProfileToken>main</tptz:ProfileToken></tptz:GetPresetTours>").text("State"),
              "Idle");
    // Pause is an operation this tour refuses, with a fault of its own.
    EXPECT_EQ(ptz(operate + "Pause</tptz:Operation></tptz:OperatePresetTour>").faultSubcode(),
              "ter:InvalidPresetTourOperation");
}

// In the field-of-view space, 1 brings the view's edge to its centre: a
// third of the pan range across the wide view (640 of the scene's 2560
// pixels, pan spanning 1920), half the tilt range up or down (480 of 1440,
// tilt spanning 960), and half of that again at zoom 1/3 (a view twice as
// narrow).
TEST_F(CamsimPtz, RelativeMoveInTheFieldOfViewCrossesTheView)
{
    const auto step = [&](double x, double y) {
        return ptz("<tptz:RelativeMove><tptz:ProfileToken>main</tptz:ProfileToken><tptz:Translation><tt:PanTilt x=\""
                   + std::to_string(x) + "\" y=\"" + std::to_string(y)
                   + "\" space=\"http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationSpaceFov\"/>"
                     "</tptz:Translation><tptz:Speed><tt:PanTilt x=\"1\" y=\"1\"/></tptz:Speed></tptz:RelativeMove>")
            .status;
    };
    // Half the wide view is 320 pixels and one pan unit 960, which gives 1/3; for tilt it is 240
    // of 480, which gives 1/2.
    ASSERT_EQ(step(1, -1), 200);
    Status end = stillness();
    EXPECT_NEAR(end.pan, 1.0 / 3, 1e-6);
    EXPECT_NEAR(end.tilt, -0.5, 1e-6);
    // Back to the centre, so the next step starts from 0 on both axes, and zoomed in to halve the
    // view.
    ASSERT_EQ(ptz(absoluteMove(0, 0, 1.0 / 3)).status, 200);
    stillness();
    // Half a step in a view half as wide: pan moves 0.5 × 1/3 × 1/2 = 1/12, and tilt 0.5 × 1/2 ×
    // 1/2 = 0.125.
    ASSERT_EQ(step(-0.5, 0.5), 200);
    end = stillness();
    EXPECT_NEAR(end.pan, -1.0 / 12, 1e-6);
    EXPECT_NEAR(end.tilt, 0.125, 1e-6);
}

TEST_F(CamsimPtz, DescribesItsNode)
{
    const SoapReply nodes = onvifCall(camsim->onvifPort(), PtzService, "<tptz:GetNodes/>");
    // Wrapped in std::string so that the texts are compared; two char pointers would be compared
    // by address.
    EXPECT_EQ(nodes.find("PTZNode").attribute("token").value(), std::string("ptz_node"));
    EXPECT_EQ(nodes.text("HomeSupported"), "true");
    EXPECT_EQ(nodes.text("MaximumNumberOfPresetTours"), "1");
}

} // namespace
