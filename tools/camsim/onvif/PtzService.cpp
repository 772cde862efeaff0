/*
 * Answers a camera's PTZ requests: moves, status, home position, presets and a single tour over
 * the presets. answer() looks the operation up in a table of methods that need a valid profile,
 * and tries answerUnprofiled() for the rest. The move methods read and check the whole request
 * first, then give camera_.ptz a target or a velocity; refusals are thrown as SOAP faults, so a
 * refused request starts no movement. Home is kept here under homeMutex_ and presets in presets_,
 * and both store positions read from camera_.ptz.
 */
#include "PtzService.h"

#include "Camera.h"
#include "SoapFault.h"
#include "SoapRequest.h"
#include "SoapResponse.h"
#include "NumberText.h"
#include "Scene.h"
#include "UtcText.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>

namespace {

constexpr const char* Spaces = "http://www.onvif.org/ver10/tptz/";
constexpr const char* NodeToken = "ptz_node";
constexpr const char* ConfigurationToken = "ptz_config";
constexpr const char* FovSpace = "PanTiltSpaces/TranslationSpaceFov";
constexpr double LongestTimeoutSeconds = 60;
constexpr const char* TourToken = "tour_1";
constexpr double DefaultTimeoutSeconds = 10;
// Used where a request names no speed or only some axes, for the tour, and in the published
// DefaultPTZSpeed, so what clients read matches what they get.
const PtzSpeed DefaultSpeed{};

std::string space(const char* name)
{
    return std::string(Spaces) + name;
}

// Positions read back as their value to a millionth, not as the float noise
// of a move worked out from the clock.
std::string position(double value)
{
    // A pan of 0.30000000000000004 is written as 0.3; anything finer than six decimals is lost, so
    // a client may not read back exactly what it sent.
    return shortestText(std::round(value * 1e6) / 1e6);
}

// Which axes a vector names, and their values.
struct Vector {
    // Empty means the request did not name the axis, which is not the same as 0: an absolute move
    // keeps such an axis where it is, while a relative or continuous one takes 0 for it.
    std::optional<double> x; // pan (or the speed of pan)
    std::optional<double> y;
    std::optional<double> zoom;
};

// Reads <PanTilt x y space/> and <Zoom x space/> below `node`. A value that
// is no number, or a space other than the one expected, is refused.
Vector readVector(const pugi::xml_node& node, const char* panTiltSpace, const char* zoomSpace, const char* detail)
{
    Vector vector;
    // A missing attribute and unreadable text are both refused, so a PanTilt must carry x and y
    // together, and the two are either both set or both empty in the result.
    const auto number = [&](const pugi::xml_node& element, const char* name) {
        const pugi::xml_attribute found = attribute(element, name);
        const auto value = parseNumber(found.value());
        if (!found || !value)
            throw faults::invalidArgument(detail, std::string(name) + " of " + element.name() + " is no number");
        return *value;
    };
    const auto checkSpace = [&](const pugi::xml_node& element, const char* expected) {
        const pugi::xml_attribute given = attribute(element, "space");
        // A missing space attribute is accepted and read as the expected one. A wrong one is
        // always ter:SpaceNotSupported, whatever detail the caller passed.
        if (given && given.value() != space(expected))
            throw faults::invalidArgument("ter:SpaceNotSupported", std::string("unsupported space ") + given.value());
    };
    if (const pugi::xml_node panTilt = child(node, "PanTilt")) {
        checkSpace(panTilt, panTiltSpace);
        vector.x = number(panTilt, "x");
        vector.y = number(panTilt, "y");
    }
    if (const pugi::xml_node zoom = child(node, "Zoom")) {
        checkSpace(zoom, zoomSpace);
        vector.zoom = number(zoom, "x");
    }
    return vector;
}

PtzSpeed readSpeed(const pugi::xml_node& request)
{
    const pugi::xml_node node = child(request, "Speed");
    if (!node)
        return DefaultSpeed;
    const Vector given = readVector(node, "PanTiltSpaces/GenericSpeedSpace", "ZoomSpaces/ZoomGenericSpeedSpace",
                                    "ter:InvalidSpeed");
    // Starts from the defaults and overwrites only the axes given, so a Speed with just a Zoom
    // leaves pan and tilt at their default.
    PtzSpeed speed = DefaultSpeed;
    const auto take = [](const std::optional<double>& value, double& into) {
        if (!value)
            return;
        // A speed carries no direction, unlike a velocity, so negative values are refused, and 0
        // with them; exactly 1 passes.
        if (*value <= 0 || *value > 1)
            throw faults::invalidArgument("ter:InvalidSpeed", "a speed must be above 0 and at most 1");
        into = *value;
    };
    take(given.x, speed.pan);
    take(given.y, speed.tilt);
    take(given.zoom, speed.zoom);
    return speed;
}

bool within(const std::optional<double>& value, double lowest, double highest)
{
    // An axis the request left out passes, since the caller fills it in itself.
    return !value || (*value >= lowest && *value <= highest);
}

void appendRange(pugi::xml_node parent, const char* name, const char* spaceName, double lowest, double highest,
                 bool twoAxes)
{
    pugi::xml_node range = append(parent, name);
    append(range, "tt:URI", space(spaceName));
    for (const char* axis : {"tt:XRange", "tt:YRange"}) {
        pugi::xml_node bounds = append(range, axis);
        append(bounds, "tt:Min", shortestText(lowest));
        append(bounds, "tt:Max", shortestText(highest));
        // Zoom spaces and both speed spaces are published with one axis, so the YRange is left out
        // for them.
        if (!twoAxes)
            break;
    }
}

void appendVector(pugi::xml_node parent, const PtzPosition& value, const char* panTiltSpace, const char* zoomSpace)
{
    pugi::xml_node panTilt = append(parent, "tt:PanTilt");
    panTilt.append_attribute("x") = position(value.pan).c_str();
    panTilt.append_attribute("y") = position(value.tilt).c_str();
    panTilt.append_attribute("space") = space(panTiltSpace).c_str();
    pugi::xml_node zoom = append(parent, "tt:Zoom");
    zoom.append_attribute("x") = position(value.zoom).c_str();
    zoom.append_attribute("space") = space(zoomSpace).c_str();
}

void appendPosition(pugi::xml_node parent, const char* name, const PtzPosition& value)
{
    appendVector(append(parent, name), value, "PanTiltSpaces/PositionGenericSpace", "ZoomSpaces/PositionGenericSpace");
}

void appendSpaces(pugi::xml_node spaces)
{
    // The position, translation and velocity ranges repeat the limits the move methods check with
    // within(); change one and the other must follow, or clients are refused values they were
    // offered.
    appendRange(spaces, "tt:AbsolutePanTiltPositionSpace", "PanTiltSpaces/PositionGenericSpace", -1, 1, true);
    appendRange(spaces, "tt:AbsoluteZoomPositionSpace", "ZoomSpaces/PositionGenericSpace", 0, 1, false);
    appendRange(spaces, "tt:RelativePanTiltTranslationSpace", "PanTiltSpaces/TranslationGenericSpace", -1, 1, true);
    // The relative pan and tilt space is listed twice, once generic and once by field of view;
    // relativeMove() picks between them by the URI the client sends.
    appendRange(spaces, "tt:RelativePanTiltTranslationSpace", FovSpace, -1, 1, true);
    appendRange(spaces, "tt:RelativeZoomTranslationSpace", "ZoomSpaces/TranslationGenericSpace", -1, 1, false);
    appendRange(spaces, "tt:ContinuousPanTiltVelocitySpace", "PanTiltSpaces/VelocityGenericSpace", -1, 1, true);
    appendRange(spaces, "tt:ContinuousZoomVelocitySpace", "ZoomSpaces/VelocityGenericSpace", -1, 1, false);
    appendRange(spaces, "tt:PanTiltSpeedSpace", "PanTiltSpaces/GenericSpeedSpace", 0, 1, false);
    appendRange(spaces, "tt:ZoomSpeedSpace", "ZoomSpaces/ZoomGenericSpeedSpace", 0, 1, false);
}

void appendNode(pugi::xml_node parent, const char* name)
{
    pugi::xml_node node = append(parent, name);
    node.append_attribute("token") = NodeToken;
    // False because SetHomePosition can change the home position.
    node.append_attribute("FixedHomePosition") = "false";
    append(node, "tt:Name", "PTZ");
    appendSpaces(append(node, "tt:SupportedPTZSpaces"));
    // Taken from the list's own limit, so the number published is the one at which save() answers
    // Full.
    append(node, "tt:MaximumNumberOfPresets", std::to_string(PresetList::MaximumCount));
    append(node, "tt:HomeSupported", "true");
    pugi::xml_node tours = append(append(node, "tt:Extension"), "tt:SupportedPresetTour");
    append(tours, "tt:MaximumNumberOfPresetTours", "1");
    append(tours, "tt:PTZPresetTourOperation", "Start");
    append(tours, "tt:PTZPresetTourOperation", "Stop");
}

void requireToken(const pugi::xml_node& request, const char* element, const char* token, const char* fault)
{
    // The camera has one node and one configuration, so checking a token is a plain comparison
    // with its constant.
    if (text(child(request, element)) != token)
        throw faults::invalidArgument(fault, "no such token \"" + text(child(request, element)) + "\"");
}

void requireProfile(const StreamSetup& streams, const pugi::xml_node& request)
{
    if (!streams.profileIndex(text(child(request, "ProfileToken"))))
        throw faults::invalidArgument("ter:NoProfile", "no profile \"" + text(child(request, "ProfileToken")) + "\"");
}

} // namespace

void appendPtzConfiguration(pugi::xml_node parent, const char* name)
{
    pugi::xml_node configuration = append(parent, name);
    configuration.append_attribute("token") = ConfigurationToken;
    append(configuration, "tt:Name", "PTZ");
    append(configuration, "tt:UseCount", std::to_string(ProfileCount));
    append(configuration, "tt:NodeToken", NodeToken);
    append(configuration, "tt:DefaultAbsolutePantTiltPositionSpace", space("PanTiltSpaces/PositionGenericSpace"));
    append(configuration, "tt:DefaultAbsoluteZoomPositionSpace", space("ZoomSpaces/PositionGenericSpace"));
    append(configuration, "tt:DefaultRelativePanTiltTranslationSpace", space("PanTiltSpaces/TranslationGenericSpace"));
    append(configuration, "tt:DefaultRelativeZoomTranslationSpace", space("ZoomSpaces/TranslationGenericSpace"));
    append(configuration, "tt:DefaultContinuousPanTiltVelocitySpace", space("PanTiltSpaces/VelocityGenericSpace"));
    append(configuration, "tt:DefaultContinuousZoomVelocitySpace", space("ZoomSpaces/VelocityGenericSpace"));
    appendVector(append(configuration, "tt:DefaultPTZSpeed"), {DefaultSpeed.pan, DefaultSpeed.tilt, DefaultSpeed.zoom},
                 "PanTiltSpaces/GenericSpeedSpace", "ZoomSpaces/ZoomGenericSpeedSpace");
    append(configuration, "tt:DefaultPTZTimeout", formatDuration(DefaultTimeoutSeconds));
    appendRange(append(configuration, "tt:PanTiltLimits"), "tt:Range", "PanTiltSpaces/PositionGenericSpace", -1, 1,
                true);
    appendRange(append(configuration, "tt:ZoomLimits"), "tt:Range", "ZoomSpaces/PositionGenericSpace", 0, 1, false);
}

// Each operation but GetNodes names the profile it steers through.
const std::map<std::string, PtzService::Operation>& PtzService::operations()
{
    // Being in this table means that answer() checks the profile token before the method runs. An
    // operation without a profile belongs in answerUnprofiled() instead, or its requests are
    // refused with ter:NoProfile.
    static const std::map<std::string, Operation> table{
        {"AbsoluteMove", &PtzService::absoluteMove},
        {"RelativeMove", &PtzService::relativeMove},
        {"ContinuousMove", &PtzService::continuousMove},
        {"Stop", &PtzService::stop},
        {"GotoHomePosition", &PtzService::gotoHome},
        {"SetHomePosition", &PtzService::setHome},
        {"GetStatus", &PtzService::status},
        {"GetPresets", &PtzService::presets},
        {"SetPreset", &PtzService::setPreset},
        {"GotoPreset", &PtzService::gotoPreset},
        {"RemovePreset", &PtzService::removePreset},
        {"GetPresetTours", &PtzService::presetTours},
        {"OperatePresetTour", &PtzService::operatePresetTour},
    };
    return table;
}

bool PtzService::answer(const std::string& operation, const pugi::xml_node& request, pugi::xml_node body,
                        const OnvifContext&)
{
    const std::string response = "tptz:" + operation + "Response";
    if (operation == "GetServiceCapabilities") {
        capabilities(append(body, response.c_str()));
        return true;
    }
    const auto found = operations().find(operation);
    if (found == operations().end()) {
        // The response element is added before it is known whether the operation exists, because
        // answerUnprofiled() writes into it. It is taken out again when the operation is unknown,
        // so the body goes back as it came.
        pugi::xml_node answer = append(body, response.c_str());
        if (answerUnprofiled(operation, request, answer))
            return true;
        body.remove_child(answer);
        return false;
    }
    // Checked before the response element is added, so a bad profile leaves no half-written answer
    // in the body. The element is then added for every operation in the table, and stays empty for
    // those that only move the camera.
    requireProfile(camera_.streams, request);
    (this->*found->second)(request, append(body, response.c_str()));
    return true;
}

bool PtzService::answerUnprofiled(const std::string& operation, const pugi::xml_node& request, pugi::xml_node answer)
{
    if (operation == "GetNodes")
        appendNode(answer, "tptz:PTZNode");
    else if (operation == "GetNode") {
        requireToken(request, "NodeToken", NodeToken, "ter:NoEntity");
        appendNode(answer, "tptz:PTZNode");
    } else if (operation == "GetConfigurations")
        appendPtzConfiguration(answer, "tptz:PTZConfiguration");
    else if (operation == "GetConfiguration") {
        requireToken(request, "PTZConfigurationToken", ConfigurationToken, "ter:NoConfig");
        appendPtzConfiguration(answer, "tptz:PTZConfiguration");
    } else if (operation == "GetConfigurationOptions") {
        requireToken(request, "ConfigurationToken", ConfigurationToken, "ter:NoConfig");
        pugi::xml_node options = append(answer, "tptz:PTZConfigurationOptions");
        appendSpaces(append(options, "tt:Spaces"));
        pugi::xml_node timeout = append(options, "tt:PTZTimeout");
        append(timeout, "tt:Min", formatDuration(1));
        append(timeout, "tt:Max", formatDuration(LongestTimeoutSeconds));
    } else
        return false;
    return true;
}

void PtzService::capabilities(pugi::xml_node parent) const
{
    pugi::xml_node capabilities = append(parent, "tptz:Capabilities");
    capabilities.append_attribute("EFlip") = "false";
    capabilities.append_attribute("Reverse") = "false";
    capabilities.append_attribute("GetCompatibleConfigurations") = "false";
    capabilities.append_attribute("MoveStatus") = "true";
    capabilities.append_attribute("StatusPosition") = "true";
}

void PtzService::absoluteMove(const pugi::xml_node& request, pugi::xml_node)
{
    const pugi::xml_node node = child(request, "Position");
    if (!node)
        throw faults::invalidArgument("ter:InvalidPosition", "AbsoluteMove needs a Position");
    const Vector target = readVector(node, "PanTiltSpaces/PositionGenericSpace", "ZoomSpaces/PositionGenericSpace",
                                     "ter:InvalidPosition");
    if (!within(target.x, -1, 1) || !within(target.y, -1, 1) || !within(target.zoom, 0, 1))
        throw faults::invalidArgument("ter:InvalidPosition", "the position lies outside the camera's range");
    const PtzSpeed speed = readSpeed(request);
    // Axes not named keep their present value: from pan 0.2, tilt 0.1 and zoom 0.5, a Position
    // with only Zoom 1 moves to 0.2, 0.1 and 1. In the middle of another move, the present value
    // is where the camera is at that moment.
    const PtzPosition now = camera_.ptz.position();
    camera_.ptz.moveTo({target.x.value_or(now.pan), target.y.value_or(now.tilt), target.zoom.value_or(now.zoom)},
                       speed);
}

void PtzService::relativeMove(const pugi::xml_node& request, pugi::xml_node)
{
    const pugi::xml_node node = child(request, "Translation");
    if (!node)
        throw faults::invalidArgument("ter:InvalidTranslation", "RelativeMove needs a Translation");
    // Decides only between the two spaces. A third one counts as generic here and is then refused
    // by readVector().
    const bool inView = attribute(child(node, "PanTilt"), "space").value() == space(FovSpace);
    Vector step = readVector(node, inView ? FovSpace : "PanTiltSpaces/TranslationGenericSpace",
                             "ZoomSpaces/TranslationGenericSpace", "ter:InvalidTranslation");
    if (!within(step.x, -1, 1) || !within(step.y, -1, 1) || !within(step.zoom, -1, 1))
        throw faults::invalidArgument("ter:InvalidTranslation", "a translation lies within -1 and 1");
    const PtzSpeed speed = readSpeed(request);
    // The step starts from the position at this moment, not from the target of a move still under
    // way, so two quick steps may not add up in full. From pan 0.8 a step of 0.5 would give 1.3,
    // which the clamp below turns into 1.
    const PtzPosition now = camera_.ptz.position();
    if (inView) {
        // 1 moves the view's centre to its edge: half the view, in the
        // units by which pan and tilt move the view across the scene.
        const ViewWindow view = Scene::view(now);
        // Half the view is view.width / 2 and one unit of pan is half the travel, (Width -
        // WideViewWidth) / 2, so the halves cancel. With a view 400 wide and a travel of 1600, for
        // example, a step of 1 becomes 0.25 of pan and -0.5 becomes -0.125. The view is the
        // present one, so the same step pans less when the view is narrower. Zoom is not
        // converted.
        step.x = step.x.value_or(0) * view.width / (Scene::Width - Scene::WideViewWidth);
        step.y = step.y.value_or(0) * view.height / (Scene::Height - Scene::WideViewHeight);
    }
    // A step past the end of the range stops at the end, as a real head does.
    camera_.ptz.moveTo(PtzMotion::clamped({now.pan + step.x.value_or(0), now.tilt + step.y.value_or(0),
                                           now.zoom + step.zoom.value_or(0)}),
                       speed);
}

void PtzService::continuousMove(const pugi::xml_node& request, pugi::xml_node)
{
    const pugi::xml_node node = child(request, "Velocity");
    if (!node)
        throw faults::invalidArgument("ter:InvalidVelocity", "ContinuousMove needs a Velocity");
    const Vector velocity = readVector(node, "PanTiltSpaces/VelocityGenericSpace", "ZoomSpaces/VelocityGenericSpace",
                                       "ter:InvalidVelocity");
    if (!within(velocity.x, -1, 1) || !within(velocity.y, -1, 1) || !within(velocity.zoom, -1, 1))
        throw faults::invalidArgument("ter:InvalidVelocity", "a velocity lies within -1 and 1");
    // Without a Timeout the move is given 10 s (10000 ms), the same figure that is published as
    // DefaultPTZTimeout.
    std::chrono::milliseconds timeout(static_cast<long long>(DefaultTimeoutSeconds * 1000));
    if (const pugi::xml_node given = child(request, "Timeout")) {
        const auto duration = parseDuration(text(given));
        if (!duration)
            throw faults::invalidArgument("ter:InvalidArgs", "Timeout is no duration: " + text(given));
        timeout = *duration;
    }
    camera_.ptz.moveAt({velocity.x.value_or(0), velocity.y.value_or(0), velocity.zoom.value_or(0)}, timeout);
}

void PtzService::stop(const pugi::xml_node& request, pugi::xml_node)
{
    // A missing flag counts as true, so an empty Stop halts all axes and a Stop with only PanTilt
    // false halts just the zoom. A flag that is present but unreadable is refused, not taken as
    // true.
    const auto flag = [&](const char* name) {
        const pugi::xml_node node = child(request, name);
        const auto value = parseBoolean(text(node));
        if (node && !value)
            throw faults::invalidArgument("ter:InvalidArgs", std::string(name) + " must be true or false");
        return value.value_or(true);
    };
    const bool panTilt = flag("PanTilt");
    // Zoom is read as an argument, thus before stop() is entered, so a bad Zoom flag stops
    // nothing.
    camera_.ptz.stop(panTilt, flag("Zoom"));
}

void PtzService::gotoHome(const pugi::xml_node& request, pugi::xml_node)
{
    const PtzSpeed speed = readSpeed(request);
    const std::lock_guard lock(homeMutex_);
    camera_.ptz.moveTo(home_, speed);
}

void PtzService::setHome(const pugi::xml_node&, pugi::xml_node)
{
    const std::lock_guard lock(homeMutex_);
    // Home becomes wherever the camera is at this moment, even in the middle of a move.
    home_ = camera_.ptz.position();
}

void PtzService::status(const pugi::xml_node&, pugi::xml_node answer)
{
    // Position and move state come from one call so that they belong together; with two calls the
    // camera could move on in between.
    const PtzStatus now = camera_.ptz.status();
    pugi::xml_node status = append(answer, "tptz:PTZStatus");
    appendPosition(status, "tt:Position", now.position);
    pugi::xml_node moving = append(status, "tt:MoveStatus");
    append(moving, "tt:PanTilt", now.panTiltMoving ? "MOVING" : "IDLE");
    append(moving, "tt:Zoom", now.zoomMoving ? "MOVING" : "IDLE");
    append(status, "tt:UtcTime", utcSecondsText(clock_.now()));
}

void PtzService::presets(const pugi::xml_node&, pugi::xml_node answer)
{
    // all() returns a copy, so the list's lock is not held while the answer is written, and a
    // preset removed meanwhile can still appear.
    for (const Preset& preset : presets_.all()) {
        pugi::xml_node node = append(answer, "tptz:Preset");
        node.append_attribute("token") = preset.token.c_str();
        append(node, "tt:Name", preset.name);
        appendPosition(node, "tt:PTZPosition", preset.position);
    }
}

void PtzService::setPreset(const pugi::xml_node& request, pugi::xml_node answer)
{
    std::string token;
    // An empty PresetToken asks for a new preset, and a known one overwrites that preset. The
    // position saved is the camera's own at this moment, not one from the request.
    switch (presets_.save(text(child(request, "PresetToken")), text(child(request, "PresetName")),
                          camera_.ptz.position(), token)) {
    case PresetList::Saved::Ok: break;
    case PresetList::Saved::UnknownToken: throw faults::invalidArgument("ter:NoToken", "no such preset");
    case PresetList::Saved::NameTaken: throw faults::invalidArgument("ter:PresetExist", "another preset has that name");
    case PresetList::Saved::Full:
        throw faults::actionFailed("ter:TooManyPresets", "the camera holds no more presets");
    }
    append(answer, "tptz:PresetToken", token);
}

void PtzService::gotoPreset(const pugi::xml_node& request, pugi::xml_node)
{
    // Looked up before the speed is read, so an unknown token is reported first when both are
    // wrong. The result is a copy and stays valid if the preset is removed meanwhile.
    const auto preset = presets_.find(text(child(request, "PresetToken")));
    if (!preset)
        throw faults::invalidArgument("ter:NoToken", "no such preset");
    camera_.ptz.moveTo(preset->position, readSpeed(request));
}

void PtzService::removePreset(const pugi::xml_node& request, pugi::xml_node)
{
    if (!presets_.remove(text(child(request, "PresetToken"))))
        throw faults::invalidArgument("ter:NoToken", "no such preset");
}

void PtzService::presetTours(const pugi::xml_node&, pugi::xml_node answer)
{
    // The one tour is listed even with no presets; it then has no spots, and Start refuses it.
    pugi::xml_node tour = append(answer, "tptz:PresetTour");
    tour.append_attribute("token") = TourToken;
    append(tour, "tt:Name", "All presets");
    append(append(tour, "tt:Status"), "tt:State", camera_.ptz.status().touring ? "Touring" : "Idle");
    append(tour, "tt:AutoStart", "false");
    pugi::xml_node condition = append(tour, "tt:StartingCondition");
    condition.append_attribute("RandomPresetOrder") = "false";
    append(condition, "tt:Direction", "Forward");
    // Lists the presets as they are now. A tour started earlier was given the positions copied at
    // its start, so the two can differ.
    for (const Preset& preset : presets_.all()) {
        pugi::xml_node spot = append(tour, "tt:TourSpot");
        append(append(spot, "tt:PresetDetail"), "tt:PresetToken", preset.token);
        append(spot, "tt:StayTime", formatDuration(StayAtTourSpotSeconds));
    }
}

void PtzService::operatePresetTour(const pugi::xml_node& request, pugi::xml_node)
{
    if (text(child(request, "PresetTourToken")) != TourToken)
        throw faults::invalidArgument("ter:NoToken", "no such preset tour");
    const std::string operation = text(child(request, "Operation"));
    if (operation == "Stop") {
        // Halts the camera on all axes, whether or not the tour is what moves it, and needs no
        // presets to exist.
        camera_.ptz.stop(true, true);
        return;
    }
    if (operation != "Start")
        throw faults::invalidArgument("ter:InvalidPresetTourOperation", "the tour can be started and stopped only");
    std::vector<PtzPosition> spots;
    for (const Preset& preset : presets_.all())
        spots.push_back(preset.position);
    if (spots.empty())
        throw faults::actionFailed("ter:PresetTourEmpty", "the camera has no presets to visit");
    // Uses the same StayAtTourSpotSeconds that presetTours() publishes as StayTime, here turned
    // into milliseconds.
    camera_.ptz.tour(std::move(spots), std::chrono::milliseconds(static_cast<long long>(StayAtTourSpotSeconds * 1000)),
                     DefaultSpeed);
}
