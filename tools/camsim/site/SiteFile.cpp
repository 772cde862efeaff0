/*
 * Turns a site file's text into a checked Site, and each of its processes into camsim's options.
 * readSiteFile() loads the text and readSite() runs a SiteReader over it line by line; a statement
 * either adds to the site or ends the reading with a SiteFileError. Processes are numbered on from
 * the one before and compared with earlier ones on the same host, so the order of lines matters.
 */
#include "SiteFile.h"

#include "CameraIdentity.h"
#include "CamsimOptions.h"
#include "ListenRange.h"
#include "StreamProfile.h"
#include "WholeNumber.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

// Splits at any white space, so tabs and the carriage return of a CRLF line vanish, and a blank
// line gives no words.
std::vector<std::string> words(std::string_view line)
{
    std::istringstream in{std::string(line)};
    std::vector<std::string> found;
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

// The character set keeps out blanks and shell characters, because the host is printed unquoted in
// front of a command. The colon admits IPv6 addresses. A leading '-' is refused so that a host
// can't look like an option.
bool hostName(const std::string& host)
{
    return !host.empty() && host.size() <= 253 && host.front() != '-'
        && host.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-:")
        == std::string::npos;
}

// The addresses and ports a process takes on its host, to find two that
// would take the same.
struct Footprint {
    std::uint32_t firstAddress;
    std::uint32_t lastAddress;
    int firstPort; // ONVIF
    int lastPort;
    int rtspPort;

    bool sharesAddressWith(const Footprint& other) const
    {
        // Both ends are inclusive, so ranges that meet in a single address do overlap.
        return firstAddress <= other.lastAddress && other.firstAddress <= lastAddress;
    }
    bool holds(int port) const { return port >= firstPort && port <= lastPort; }
    bool sharesPortWith(const Footprint& other) const
    {
        // ONVIF ports are compared as ranges, and each RTSP port against the other's range and
        // RTSP port. Ports 8080 to 8083 clash with a process on 8090 whose RTSP port is 8082.
        return (firstPort <= other.lastPort && other.firstPort <= lastPort) || holds(other.rtspPort)
            || other.holds(rtspPort) || rtspPort == other.rtspPort;
    }
};

// Holds the state of one reading. Line count, camera numbering and footprints carry on from
// statement to statement, so a reader serves a single text.
class SiteReader {
public:
    explicit SiteReader(const std::string& file) : file_(file) {}

    Site read(std::string_view text)
    {
        if (text.size() > SiteLimits::FileBytes)
            throw SiteFileError(file_ + ": larger than " + std::to_string(SiteLimits::FileBytes) + " bytes");
        std::size_t start = 0;
        while (start < text.size()) {
            // A last line without a newline ends at the text's size; `start` then lands one past
            // it, which ends the loop.
            const auto end = std::min(text.find('\n', start), text.size());
            ++line_;
            statement(text.substr(start, end - start));
            start = end + 1;
        }
        if (site_.name.empty())
            throw SiteFileError(file_ + ": names no site (a line \"site NAME\")");
        if (site_.processes.empty())
            throw SiteFileError(file_ + ": lists no process (a line \"process HOST ...\")");
        return site_;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw SiteFileError(file_ + ":" + std::to_string(line_) + ": " + what);
    }

    void statement(std::string_view text)
    {
        // Measured before the comment is cut off, so a long comment counts too.
        if (text.size() > SiteLimits::LineBytes)
            fail("line longer than " + std::to_string(SiteLimits::LineBytes) + " characters");
        if (const auto hash = text.find('#'); hash != std::string_view::npos)
            text = text.substr(0, hash);
        const std::vector<std::string> said = words(text);
        if (said.empty())
            return;
        if (said[0] == "site")
            siteName(said);
        else if (said[0] == "process")
            process(said);
        else
            fail("unknown statement \"" + said[0] + "\": a line is \"site NAME\" or \"process HOST ...\"");
    }

    void siteName(const std::vector<std::string>& said)
    {
        if (!site_.name.empty())
            fail("the site is named twice");
        if (said.size() != 2)
            fail("\"site\" takes one name");
        try {
            checkSiteName("the site", said[1]);
        } catch (const std::invalid_argument& error) {
            // Adds the file and line, which the name check doesn't know.
            fail(error.what());
        }
        site_.name = said[1];
    }

    void process(const std::vector<std::string>& said)
    {
        if (site_.name.empty())
            fail("a process before the site is named");
        if (site_.processes.size() == SiteLimits::Processes)
            fail("more than " + std::to_string(SiteLimits::Processes) + " processes");
        if (said.size() < 2 || !hostName(said[1]))
            fail("\"process\" needs a host name or address first");
        SiteProcess process;
        process.line = line_;
        process.host = said[1];
        bool camerasGiven = false;
        ListenRange range;
        std::uint32_t listenAddress = 0;
        try {
            // Words 0 and 1 are the statement and the host; from 2 on they come as key and value,
            // so a key in last place has no value. A repeated key overwrites the earlier value,
            // except `stream`, which collects up to ProfileCount.
            for (std::size_t i = 2; i < said.size(); i += 2) {
                const std::string& key = said[i];
                if (i + 1 == said.size())
                    throw std::invalid_argument("\"" + key + "\" needs a value");
                const std::string& value = said[i + 1];
                if (key == "range") {
                    range = parseListenRange("range", value, CamsimOptions::MaximumCameras);
                    process.range = value;
                } else if (key == "listen") {
                    const auto address = ipv4Address(value);
                    if (!address)
                        throw std::invalid_argument("listen needs an IPv4 address, not \"" + value + "\"");
                    listenAddress = *address;
                    process.listen = value;
                } else if (key == "cameras") {
                    process.cameras = wholeNumber("cameras", value, 1, CamsimOptions::MaximumCameras);
                    camerasGiven = true;
                } else if (key == "port")
                    process.port = wholeNumber("port", value, 1, 65535);
                else if (key == "rtsp-port")
                    process.rtspPort = wholeNumber("rtsp-port", value, 1, 65535);
                else if (key == "stream") {
                    if (process.streams.size() == ProfileCount)
                        throw std::invalid_argument("stream is given once for the main profile and once for the sub");
                    parseVideoFormat(value);
                    process.streams.push_back(value);
                } else if (key == "codec") {
                    if (!parseVideoCodec(value))
                        throw std::invalid_argument("codec takes h264 or h265, not \"" + value + "\"");
                    process.codec = value;
                } else
                    throw std::invalid_argument("unknown key \"" + key
                                                + "\" (range, listen, cameras, port, rtsp-port, stream, codec)");
            }
        } catch (const std::invalid_argument& error) {
            // Value checks throw std::invalid_argument, and this is where they gain the line
            // number. SiteFileError derives from std::runtime_error, so it isn't caught here.
            fail(error.what());
        }
        // Equal emptiness means both were given or neither was.
        if (process.range.empty() == process.listen.empty())
            fail("a process takes either range A-B or listen ADDRESS");
        // A range without a camera count uses all its addresses. With listen, each camera needs a
        // port of its own: from port 65530, 6 cameras end at 65535 and fit, while 7 are refused.
        if (!process.range.empty()) {
            if (!camerasGiven)
                process.cameras = range.count;
            else if (process.cameras > range.count)
                fail("range " + process.range + " holds " + std::to_string(range.count) + " addresses, too few for "
                     + std::to_string(process.cameras) + " cameras");
        } else if (!camerasGiven)
            fail("a process with listen needs cameras N");
        else if (process.port + process.cameras - 1 > 65535)
            fail("port " + std::to_string(process.port) + " leaves no port for camera "
                 + std::to_string(process.cameras));
        process.firstCamera = nextCamera_;
        // Checks the last number this process would take. After a first process of 3 cameras, one
        // of 5 gets 4 to 8 and leaves 9 as the next.
        if (nextCamera_ + process.cameras - 1 > MaximumCameraNumber)
            fail("the site passes " + std::to_string(MaximumCameraNumber) + " cameras, the most a site numbers");
        nextCamera_ += process.cameras;

        const bool everywhere = !process.listen.empty() && listenAddress == 0;
        const Footprint footprint{
            range.empty() ? (everywhere ? 0u : listenAddress) : range.first,
            range.empty() ? (everywhere ? UINT32_MAX : listenAddress)
                          : range.first + static_cast<std::uint32_t>(process.cameras - 1),
            process.port, range.empty() ? process.port + process.cameras - 1 : process.port, process.rtspPort};
        if (footprint.holds(process.rtspPort))
            fail("rtsp-port " + std::to_string(process.rtspPort) + " is one of the cameras' ONVIF ports");
        // Two processes clash only when host, address and port all coincide. Hosts are compared as
        // written.
        for (std::size_t k = 0; k < site_.processes.size(); ++k)
            if (site_.processes[k].host == process.host && footprints_[k].sharesAddressWith(footprint)
                && footprints_[k].sharesPortWith(footprint))
                fail("takes an address and port of line " + std::to_string(site_.processes[k].line) + " on "
                     + process.host);
        // Both lists grow together, so that footprints_[k] describes processes[k].
        site_.processes.push_back(std::move(process));
        footprints_.push_back(footprint);
    }

    const std::string file_;
    int line_ = 0;
    int nextCamera_ = 1;
    Site site_;
    std::vector<Footprint> footprints_;
};

} // namespace

// Expects a process that passed the reader, where exactly one of `range` and `listen` is set.
// Ports are written out even at their defaults, while an empty codec is left for camsim to settle.
std::vector<std::string> SiteProcess::options(const std::string& site) const
{
    std::vector<std::string> options{"--site", site, "--first-camera", std::to_string(firstCamera),
                                     "--cameras", std::to_string(cameras)};
    if (!range.empty())
        options.insert(options.end(), {"--listen-range", range});
    else
        options.insert(options.end(), {"--listen", listen});
    options.insert(options.end(), {"--port", std::to_string(port), "--rtsp-port", std::to_string(rtspPort)});
    for (const std::string& stream : streams)
        options.insert(options.end(), {"--stream", stream});
    if (!codec.empty())
        options.insert(options.end(), {"--codec", codec});
    return options;
}

Site readSite(std::string_view text, const std::string& file)
{
    return SiteReader(file).read(text);
}

Site readSiteFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SiteFileError(path + ": cannot be read");
    // One byte of room beyond the limit: a file of exactly the limit passes, a longer one fills
    // the extra byte and is refused by read(), and no more than that is ever loaded.
    std::string text(SiteLimits::FileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file ends the read early, so the text is cut to the bytes that came.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return readSite(text, path);
}
