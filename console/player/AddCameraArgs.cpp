/*
 * Converts between named camera settings and the list of 22 positional arguments that AddCamera
 * takes; pack() and unpack() must agree on every position.
 */
#include "AddCameraArgs.h"

#include <variant>

VariantList AddCameraArgs::pack() const
{
    const std::int16_t zero = 0;
    // The numbers in the header count from 1, the list from 0: networkIP is argument 9 and sits at
    // a[8].
    return {connectType, std::int16_t{1}, deviceLib, deviceKey, domeType, videoStandard, serverIP, serverPort,
            networkIP, networkPort, channel, std::int16_t{3}, Int16Ref{out}, zero, zero, zero, std::int16_t{2}, zero,
            std::string("test"), nodeKey, account, password};
}

// std::get throws std::bad_variant_access on another type. The fixed values at 1, 11 and 13 to 18
// are not read back.
AddCameraArgs AddCameraArgs::unpack(const VariantList& a)
{
    AddCameraArgs args;
    args.connectType = std::get<std::int16_t>(a[0]);
    args.deviceLib = std::get<std::string>(a[2]);
    args.deviceKey = std::get<std::int16_t>(a[3]);
    args.domeType = std::get<std::int16_t>(a[4]);
    args.videoStandard = std::get<std::int16_t>(a[5]);
    args.serverIP = std::get<std::string>(a[6]);
    args.serverPort = std::get<std::int32_t>(a[7]);
    args.networkIP = std::get<std::string>(a[8]);
    args.networkPort = std::get<std::int32_t>(a[9]);
    args.channel = std::get<std::int16_t>(a[10]);
    // Only the pointer is carried over, so its target must outlive args.
    args.out = std::get<Int16Ref>(a[12]).target;
    args.nodeKey = std::get<std::string>(a[19]);
    args.account = std::get<std::string>(a[20]);
    args.password = std::get<std::string>(a[21]);
    return args;
}

std::string AddCameraArgs::cameraName() const
{
    std::string name = deviceLib;
    if (!name.empty())
        name += ' ';
    name += networkIP + ':' + std::to_string(networkPort) + " ch" + std::to_string(channel);
    if (!nodeKey.empty())
        name += ' ' + nodeKey;
    return name;
}
