#pragma once
#include "AddCameraArgs.h"

// The AddCamera arguments of camsim's first camera at `port` on loopback,
// reached directly with camsim's account.
inline AddCameraArgs camsimCamera(int port)
{
    AddCameraArgs camera;
    camera.connectType = AddCameraArgs::ConnectCamera;
    camera.deviceLib = "di_DLinkCam3";
    camera.networkIP = "127.0.0.1";
    camera.networkPort = port;
    camera.channel = 1;
    camera.nodeKey = "A3!B1!C1!D1";
    camera.account = "root";
    camera.password = "wren";
    return camera;
}
