#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A site of many cameras laid over camsim processes, as a site file tells
// it, one statement a line ('#' starts a comment):
//
//   site NAME
//   process HOST (range A-B | listen ADDRESS) [cameras N] [port P]
//           [rtsp-port R] [stream WxH@FPS [stream WxH@FPS]] [codec h264|h265]
//
// The site line comes once, before the processes. Each process runs on
// HOST: with a range, one camera on each address (all of them, or the first
// N), all on ONVIF port P; with listen, N cameras on one address, ONVIF
// ports P to P+N-1. RTSP on port R (default 8080 and 8554). The streams are
// the profiles, main then sub. Cameras are numbered through the site in the
// file's order, from 1.
struct SiteProcess {
    int line = 0;
    std::string host;
    std::string range;  // A-B, or empty
    std::string listen; // or one address
    int cameras = 0;
    int firstCamera = 0;
    int port = 8080;
    int rtspPort = 8554;
    std::vector<std::string> streams;
    std::string codec;

    // camsim's options for this process.
    std::vector<std::string> options(const std::string& site) const;
};

struct Site {
    std::string name;
    std::vector<SiteProcess> processes;
};

// What a site file may hold.
struct SiteLimits {
    static constexpr std::size_t FileBytes = 1024 * 1024;
    static constexpr std::size_t LineBytes = 1024;
    static constexpr std::size_t Processes = 1024;
};

// A fault in a site file, its text "FILE:LINE: what".
class SiteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a site file's text; `file` names it in errors. Throws SiteFileError.
Site readSite(std::string_view text, const std::string& file);
// Reads the file at `path`, refused past SiteLimits::FileBytes.
Site readSiteFile(const std::string& path);
