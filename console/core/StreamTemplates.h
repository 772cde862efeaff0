#pragma once
#include "IniGroup.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// The values an RTSP address template may name, each written as {name}.
using TemplateFields = std::map<std::string, std::string>;

// Fills in an address template: every {name} of `fields` is replaced by its
// value; a field the template names but `fields` lacks fails, naming it.
std::string fillTemplate(const std::string& addressTemplate, const TemplateFields& fields);

// streams.ini beside the program, group [Streams], read exactly as
// orvane.ini is: per device library, the RTSP address template of cameras
// without ONVIF ({ip}, {port}, {channel}, {nodekey}), for example
//   di_DLinkCam3=rtsp://{ip}:554/live{channel}.sdp
// The account never goes into the address: it is given to RTSP apart.
class StreamTemplates {
public:
    static StreamTemplates load(const std::filesystem::path& programFolder);

    std::optional<std::string> forDeviceLibrary(const std::string& deviceLibrary) const;

private:
    IniGroup streams_;
};
