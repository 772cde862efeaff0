#pragma once
#include <string>

// What tells one camera from another on the network and in a recorder's
// list: its serial number, its MAC address and the endpoint reference it is
// discovered by. Each follows the camera's number in its site and the site's
// key, so the same camera has the same identity on every start and on any
// host, and two cameras of one site never share one: the number is written
// into each as it is, beside a hash of the site.
struct CameraIdentity {
    std::string serialNumber;  // "CS-", 8 hexadecimal digits of the site, 4 of the number
    std::string macAddress;    // "0a:1b:...", locally administered, unicast; the last two bytes the number
    std::string endpointUuid;  // "urn:uuid:..." (version 5 form); the last two bytes the number
};

// The largest camera number an identity (and a frame's stamp) can carry.
constexpr int MaximumCameraNumber = 65535;

// `siteKey` names the site: its --site name, or, without one, what sets one
// camsim apart from another on a host (its address, first port, account).
CameraIdentity cameraIdentity(int number, const std::string& siteKey);
