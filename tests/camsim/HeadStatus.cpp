/*
 * Asks a camera over ONVIF where its head is and whether it moves, and lets tests wait for a state
 * they describe. Each wait polls with a fresh GetStatus call, and headAtRest() is such a wait with
 * a ready-made condition.
 */
#include "HeadStatus.h"

#include "OnvifRequest.h"

#include <thread>

HeadStatus headStatus(int port, const std::string& profile)
{
    const SoapReply reply = onvifCall(port, PtzService,
                                      "<tptz:GetStatus><tptz:ProfileToken>" + profile
                                          + "</tptz:ProfileToken></tptz:GetStatus>");
    const pugi::xml_node position = reply.find("Position");
    const pugi::xml_node moves = reply.find("MoveStatus");
    HeadStatus head;
    head.position.pan = position.child("tt:PanTilt").attribute("x").as_double();
    head.position.tilt = position.child("tt:PanTilt").attribute("y").as_double();
    head.position.zoom = position.child("tt:Zoom").attribute("x").as_double();
    // Either axis group in motion counts as moving. Elements absent from the reply read as 0 and
    // as not moving.
    head.moving = std::string(moves.child_value("tt:PanTilt")) == "MOVING"
        || std::string(moves.child_value("tt:Zoom")) == "MOVING";
    return head;
}

std::optional<HeadStatus> waitForHead(int port, const std::function<bool(const HeadStatus&)>& wanted,
                                      std::chrono::milliseconds limit, const std::string& profile)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const HeadStatus head = headStatus(port, profile);
        if (wanted(head))
            return head;
        // Checked after the condition, so the head is asked at least once even with a limit of
        // zero.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<HeadStatus> headAtRest(int port, const std::string& profile)
{
    // Gives nullopt if the head still moves after 20 seconds.
    return waitForHead(port, [](const HeadStatus& head) { return !head.moving; }, std::chrono::seconds(20), profile);
}
