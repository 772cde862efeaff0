#pragma once
#include <string>

// What tells one camera from another on the network and in a recorder's
// list: its serial number, its MAC address and the endpoint reference it is
// discovered by. Each is derived from the inputs that make the camera what
// it is (its index, ONVIF port, listen address and account), so the same
// options give the same identity on every start, and two camsims on other
// ports differ.
struct CameraIdentity {
    std::string serialNumber;  // "CS-" and 12 hexadecimal digits
    std::string macAddress;    // "0a:1b:...", locally administered, unicast
    std::string endpointUuid;  // "urn:uuid:..." (version 5 form)
};

CameraIdentity cameraIdentity(int index, int onvifPort, const std::string& listen, const std::string& account);
