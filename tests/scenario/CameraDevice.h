#pragma once
#include "CatalogueFiles.h"

#include <string>

// A catalogue device whose camera is camsim's at the ONVIF port, with the
// account root and the password given.
inline Device cameraDevice(const std::string& nodeKey, const std::string& location, int onvifPort,
                           const std::string& password)
{
    Device device;
    device.nodeKey = nodeKey;
    device.location = location;
    device.parentDeviceKey = "53";
    device.deviceKey = "100"; // dome type 100
    device.deviceLib = "di_DLinkCam3";
    device.imageId = "1";
    device.deviceNode = "1";
    device.networkIp = "127.0.0.1";
    device.networkPort = std::to_string(onvifPort);
    device.deviceAccount = "root";
    device.devicePassword = password;
    return device;
}
