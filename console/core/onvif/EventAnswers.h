#pragma once
#include "OnvifAnswer.h"
#include "OnvifTypes.h"

#include <string>
#include <string_view>

// Readers of the event service's answers. Each throws OnvifFailure naming
// what is missing or wrong; a time that does not read is left out rather
// than failing the answer.
namespace onvif {

OnvifSubscription readSubscription(const Answer& answer); // CreatePullPointSubscription
OnvifPull readPull(const Answer& answer);                 // PullMessages
OnvifTermination readRenewal(const Answer& answer);       // Renew

// A topic as its path of names without their namespace prefixes:
// "RuleEngine/CellMotionDetector/Motion" of "tns1:RuleEngine/tnsv:CellMotionDetector/Motion".
std::string eventTopic(std::string_view written);

} // namespace onvif
