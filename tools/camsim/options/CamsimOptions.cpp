/*
 * Turns camsim's command line into one CamsimOptions value, and holds the usage text and the
 * password file reader that go with it. parseCamsimOptions walks the arguments once and checks
 * values as it stores them. The rules that tie options to one another (addresses, camera count,
 * numbers, ports) wait until the whole line is read, so they do not depend on the order of
 * options. Bad input ends in an exception worded for the user. For options that name a file it
 * keeps just the path; the password is read when readPasswordFile is called.
 */
#include "CamsimOptions.h"

#include "CameraIdentity.h"
#include "WholeNumber.h"

#include <charconv>

#include <fstream>
#include <stdexcept>

namespace {

// Matches the value exactly and with case, so "sha-256" does not select "SHA-256". Callers spell
// out Rule, as in choice<LoginRule>, because the compiler cannot deduce it from the nested braces
// of the choices.
template <typename Rule>
Rule choice(const std::string& option, const std::string& value,
            std::initializer_list<std::pair<const char*, Rule>> choices)
{
    std::string names;
    for (const auto& [name, rule] : choices) {
        if (value == name)
            return rule;
        names += names.empty() ? name : std::string(", ") + name;
    }
    throw std::invalid_argument(option + " takes one of " + names + ", not \"" + value + "\"");
}

// "20:4": a motion every 20 seconds, lasting 4.
CamsimOptions::Motion motionSchedule(const std::string& value)
{
    const auto colon = value.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("--motion needs EVERY:LASTS in seconds, not \"" + value + "\"");
    const int every = wholeNumber("--motion's EVERY", value.substr(0, colon), 2, 86400);
    // Read after EVERY, which sets its upper limit: 20 allows up to 19, so a motion ends at least
    // a second before the next is due. EVERY itself starts at 2 because 1 would leave no valid
    // value here.
    const int lasts = wholeNumber("--motion's LASTS", value.substr(colon + 1), 1, every - 1);
    return {std::chrono::seconds(every), std::chrono::seconds(lasts)};
}

// HOST:PORT, the port from 1.
std::string announceAddress(const std::string& value)
{
    // The last colon parts host from port, so a host that holds colons itself stays whole:
    // "[::1]:3702" gives the port 3702. A colon at position 0 means an empty host and is refused
    // like a missing one.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument("--discovery-announce needs HOST:PORT, not \"" + value + "\"");
    // Called for its check alone: the number is dropped and the address goes back as one text.
    // Port 0, which the other port options take, is outside the limits here, since a message needs
    // a real port to go to.
    wholeNumber("--discovery-announce's port", value.substr(colon + 1), 1, 65535);
    return value;
}

} // namespace

// Throws unless the name keeps to the length and characters listed; `what` opens the message, so
// it should say where the name came from, as the option's name does. The comparison goes byte by
// byte, which shuts out accented letters along with spaces, colons and slashes.
void checkSiteName(const std::string& what, const std::string& name)
{
    if (name.empty() || name.size() > MaximumSiteName
        || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
            != std::string::npos)
        throw std::invalid_argument(what + " needs a name of 1 to " + std::to_string(MaximumSiteName)
                                    + " letters, digits, '.', '_' or '-', not \"" + name + "\"");
}

// Its own checks throw std::invalid_argument at the first problem, so no half-filled options reach
// the caller. An option given twice keeps its last value, except --stream and --unanswered, which
// add to what came before.
CamsimOptions parseCamsimOptions(const std::vector<std::string>& args)
{
    CamsimOptions options;
    // These two remember that the option itself appeared, which the stored value cannot tell:
    // --cameras 3 looks the same as the default of 3, yet beside --listen-range the first is a
    // count to keep and the second gives way to the range's count.
    bool camerasGiven = false;
    bool listenGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Returns at once: arguments before it have already been parsed and may have thrown, those
        // after it are not looked at, and the checks between options are skipped. A caller has to
        // test `help` before it uses the rest.
        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        }
        // Options without a value are handled from here to --no-discovery and continue before a
        // value is fetched. A new one belongs in this group; placed in the chain below, it would
        // take the following argument as its value.
        if (option == "--refuse-credentials") {
            options.refuseCredentials = true;
            continue;
        }
        if (option == "--malformed-soap") {
            options.malformedSoap = true;
            continue;
        }
        if (option == "--audio") {
            options.audio = true;
            continue;
        }
        if (option == "--shared-streams") {
            options.sharedStreams = true;
            continue;
        }
        if (option == "--media2-only") {
            options.media2Only = true;
            continue;
        }
        if (option == "--no-discovery") {
            options.discovery = false;
            continue;
        }
        // From here on an option needs a value. The last argument cannot have one, and its name
        // has not been compared with the valued options yet, so one message covers both a bare
        // "--port" and a misspelt name at the end.
        if (i + 1 >= args.size())
            throw std::invalid_argument("unknown option or missing value: " + option);
        // The next argument is taken as the value whatever it looks like, and ++i steps over it so
        // that the loop goes on with the next option. `--log --audio` thus names a log file
        // "--audio" and leaves audio off.
        const std::string& value = args[++i];
        if (option == "--cameras") {
            options.cameras = wholeNumber(option, value, 1, CamsimOptions::MaximumCameras);
            camerasGiven = true;
        } else if (option == "--first-camera")
            options.firstCamera = wholeNumber(option, value, 1, MaximumCameraNumber);
        else if (option == "--site") {
            checkSiteName(option, value);
            options.site = value;
        } else if (option == "--listen-range")
            options.listenRange = parseListenRange(option, value, CamsimOptions::MaximumCameras);
        else if (option == "--port")
            options.port = wholeNumber(option, value, 0, 65535);
        else if (option == "--rtsp-port")
            options.rtspPort = wholeNumber(option, value, 0, 65535);
        else if (option == "--account") {
            if (value.empty())
                throw std::invalid_argument("--account needs a name");
            options.account = value;
        } else if (option == "--password-file")
            options.passwordFile = value;
        else if (option == "--log")
            options.logFile = value;
        else if (option == "--faults")
            options.faultsFile = value;
        else if (option == "--truth")
            options.truthFile = value;
        else if (option == "--listen") {
            options.listen = value;
            listenGiven = true;
        }
        else if (option == "--location") {
            if (value.empty())
                throw std::invalid_argument("--location needs a name");
            options.location = value;
        } else if (option == "--auth")
            options.login = choice<LoginRule>(option, value, {{"token", LoginRule::Token},
                                                              {"digest", LoginRule::Digest},
                                                              {"both", LoginRule::Both},
                                                              {"either", LoginRule::Either}});
        else if (option == "--digest-algorithm")
            options.digestOffer = choice<DigestOffer>(
                option, value, {{"both", DigestOffer::Both}, {"SHA-256", DigestOffer::Sha256}, {"MD5", DigestOffer::Md5}});
        else if (option == "--nonce-seconds")
            options.nonceSeconds = wholeNumber(option, value, 1, 86400);
        else if (option == "--clock")
            options.clock = choice<ClockRule>(
                option, value, {{"refuse", ClockRule::Refuse}, {"login", ClockRule::Login}, {"local", ClockRule::Local}});
        else if (option == "--clock-skew")
            options.clockSkew = std::chrono::seconds(wholeNumber(option, value, -315360000, 315360000));
        else if (option == "--soap")
            options.soap = choice<SoapRule>(option, value, {{"1.1", SoapRule::Only11}, {"415", SoapRule::Refuse12Http}});
        else if (option == "--report-host") {
            // The name is put into stream and snapshot addresses, where a slash would start the
            // path and an @ would end a login. A colon passes, as an IPv6 address needs it.
            if (value.empty() || value.find_first_of("/@ ") != std::string::npos)
                throw std::invalid_argument("--report-host needs a host name or address, not \"" + value + "\"");
            options.reportHost = value;
        } else if (option == "--motion")
            options.motion = motionSchedule(value);
        else if (option == "--discovery-port")
            options.discoveryPort = wholeNumber(option, value, 0, 65535);
        else if (option == "--discovery-announce")
            options.discoveryAnnounce = announceAddress(value);
        else if (option == "--delay-ms")
            options.delayMs = wholeNumber(option, value, 0, 3600000);
        else if (option == "--unanswered") {
            // Letters and digits alone, so a prefixed name such as "tptz:Stop" or a list such as
            // "Stop,GetStatus" is refused; for several operations the option is repeated.
            if (value.empty() || value.find_first_not_of(
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
                throw std::invalid_argument("--unanswered needs an operation's name, not \"" + value + "\"");
            options.unanswered.insert(value);
        }
        else if (option == "--cut-rtsp-after")
            options.cutRtspAfterSeconds = wholeNumber(option, value, 1, 86400);
        else if (option == "--stall-after")
            options.stallAfterSeconds = wholeNumber(option, value, 1, 86400);
        else if (option == "--rtsp-timeout")
            options.rtspTimeoutSeconds = wholeNumber(option, value, 1, 3600);
        else if (option == "--write-frames")
            options.writeFrames = value;
        else if (option == "--frames")
            options.frames = wholeNumber(option, value, 1, 100000);
        else if (option == "--stream") {
            // Tested before the push, so the list never grows past ProfileCount. Position carries
            // the meaning: the first --stream is the main profile's, the second the sub's.
            if (options.streams.size() == ProfileCount)
                throw std::invalid_argument("--stream is given once for the main profile and once for the sub");
            options.streams.push_back(parseVideoFormat(value));
        } else if (option == "--codec") {
            const auto codec = parseVideoCodec(value);
            if (!codec)
                throw std::invalid_argument("--codec takes h264 or h265, not \"" + value + "\"");
            options.codec = *codec;
        } else if (option == "--pan-speed") {
            double speed = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), speed);
            // The range is written as a negated "inside" test because from_chars also reads "nan",
            // for which both comparisons are false: `speed <= 0 || speed > 1` would let it
            // through. The test of `end` refuses trailing text, as in "0.5x".
            if (error != std::errc() || end != value.data() + value.size() || !(speed > 0 && speed <= 1))
                throw std::invalid_argument("--pan-speed takes a number above 0 and at most 1");
            options.panSpeed = speed;
        }
        else
            throw std::invalid_argument("unknown option: " + option);
    }
    // Checks between options wait until here, since options come in any order. This block runs
    // first because it may set `cameras`, which the two checks after it count with.
    if (!options.listenRange.empty()) {
        if (listenGiven)
            throw std::invalid_argument("--listen and --listen-range name the cameras' addresses twice: give one");
        // With a range of 250 addresses and no --cameras the count becomes 250; --cameras 100 is
        // kept, and --cameras 300 is refused because each camera needs an address of its own.
        if (!camerasGiven)
            options.cameras = options.listenRange.count;
        else if (options.cameras > options.listenRange.count)
            throw std::invalid_argument("--listen-range holds " + std::to_string(options.listenRange.count)
                                        + " addresses, too few for " + std::to_string(options.cameras) + " cameras");
        options.listen = options.listenRange.address(0);
    }
    // The last camera's number is the first plus the count less one: from 65533, three cameras end
    // at 65535 and pass; from 65534 they would end at 65536. Identities write the number into two
    // bytes, so a larger one would repeat another camera's.
    if (options.firstCamera + options.cameras - 1 > MaximumCameraNumber)
        throw std::invalid_argument("--first-camera " + std::to_string(options.firstCamera) + " numbers camera "
                                    + std::to_string(options.cameras) + " past "
                                    + std::to_string(MaximumCameraNumber) + ", the highest camera number");
    // On a shared address each camera takes the next port: --port 65000 with 600 cameras would
    // need 65599 and is refused. The check is skipped for a range, where every camera uses the
    // same port on its own address, and for port 0, which asks for free ports.
    if (options.listenRange.empty() && options.port != 0 && options.port + options.cameras - 1 > 65535)
        throw std::invalid_argument("--port " + std::to_string(options.port) + " leaves no port for camera "
                                    + std::to_string(options.cameras));
    return options;
}

// The text repeats defaults and limits by hand, such as 3 cameras and numbers up to 65535, so a
// change to an option's range or default has to be made here as well. The audit, site and verdict
// forms are listed too, though parseCamsimOptions has no branch for them and would refuse those
// words as unknown options.
std::string camsimUsage()
{
    return R"(Usage: camsim [--cameras N] [--port P] [--rtsp-port R] [--account NAME]
              [--password-file FILE] [--log FILE] [--listen ADDR] [--location NAME]
              [--stream WxH@FPS [--stream WxH@FPS]] [--codec h264|h265] [--audio]
              [--shared-streams]
              [login, clock, SOAP, media, motion and discovery options] [fault options]
       camsim --write-frames FILE [--frames N] [--pan-speed V] [stream options]
       camsim audit RECORDING [--truth FILE] [--camera N]
       camsim site FILE: prints the command that starts each process of a
           site of many cameras (see the README)
       camsim verdict LOG [--truth FILE] [--junit FILE]: judges each client
           of each camera in a --log file, rule by rule (see the README)

A stand-in for IP cameras. Each camera k (k = 0 .. N-1) serves:
  ONVIF    on port P + k, SOAP 1.2 and 1.1: http://ADDR:P+k/onvif/device_service,
           media_service, media2_service, ptz_service, imaging_service and
           events_service (pull-point subscriptions at random addresses under
           /onvif/subscription/, each for its maker's address alone).
           Before login: GetSystemDateAndTime, GetServices, GetCapabilities,
           GetServiceCapabilities, GetWsdlUrl, GetEndpointReference; all else
           needs the account: a WS-Security UsernameToken (PasswordDigest or
           PasswordText) or HTTP Digest (SHA-256 or MD5, qop=auth), by --auth.
  JPEG     http://ADDR:P+k/camsim/snapshot/main (and /sub): the view now,
           HTTP Digest login. POST /camsim/motion[?seconds=S] starts a motion.
  RTSP     H.264 (or H.265) on the shared port R, login of the account (Basic
           or Digest), N the camera's number (k + 1 without --first-camera):
           rtsp://ADDR:R/cameraN/main  640x480, 25 frames/s (profile "main")
           rtsp://ADDR:R/cameraN/sub   352x240, 15 frames/s (profile "sub")
           over UDP, TCP or tunnelled in HTTP on the same port; every stream
           takes ONVIF's audio back channel (G.711 mu-law), and --log tells
           what each session sent (length, level, main frequency).
  WS-Discovery for all cameras on UDP port 3702: Probes answered (each source
           4 times a second at most), Hello at
           start, Bye at the end (to the multicast group 239.255.255.250 when
           ADDR is not a loopback address).
The picture is a view onto the camera's own scene that follows its pan, tilt
and zoom, and its imaging settings; a figure crosses it while the scene has
motion. Once listening, camsim prints its run (how many cameras, and whether
their streams are shared), one line per camera, then the discovery port:
  camsim: N cameras, shared streams|own streams
  camera N "NAME" onvif URL main URL sub URL
  discovery udp PORT

Options:
  --cameras N          how many cameras, 1 to 4096 (default 3; with
                       --listen-range, one per address of the range).
  --first-camera K     number the cameras from K (default 1): names, stream
                       paths, serial numbers, hardware and discovery addresses
                       and the frames' camera number follow it, up to 65535.
  --site NAME          the site the cameras belong to (letters, digits, '.',
                       '_', '-'; at most 32): every identity follows the site
                       and the camera's number, so cameras of one site never
                       collide across processes and hosts. See camsim site.
  --listen-range A-B   one camera on each IPv4 address from A to B (for
                       example 127.0.1.1-127.0.1.250), every camera on the
                       same ONVIF port P and RTSP port R, discovery on A
                       answering for all; instead of --listen.
  --port P             ONVIF port of the first camera (default 8080); 0 gives
                       every camera a free port.
  --rtsp-port R        RTSP port of all cameras (default 8554); 0 picks one.
  --account NAME       the account of every camera (default root).
  --password-file F    the account's password: the first line of F. Without
                       it, camsim.password beside the program.
  --log FILE           append one JSON object per ONVIF call (with the login it
                       carried), RTSP session, snapshot, subscription change and
                       motion start or end; passwords and digests as "***".
  --listen ADDR        the address to listen on (default 127.0.0.1). Any other
                       address makes the cameras reachable from other machines.
  --location NAME      the location scope every camera is discovered with
                       (default bench).
  --stream WxH@FPS     the size and rate of the main profile; given again, of
                       the sub profile. Width a multiple of 8.
  --codec h264|h265    the video codec of every stream (default h264).
  --audio              a G.711 mu-law tone (440 Hz, 8000 Hz) in every stream.
  --shared-streams     one picture and encoding per profile for all cameras:
                       a view of a common scene named "Camera 0", its frame
                       stamps naming camera 0; a watched camera costs only its
                       packets. Its pan, tilt, zoom, imaging, encoder quality,
                       own motion, clock jump and stream change do not show.
  --write-frames FILE  write raw I420 frames of camera 1's main view to FILE
                       (as it streams them, from frame 0) and exit.
  --frames N           how many frames --write-frames writes (default 250).
  --pan-speed V        with --write-frames: the head pans from the left end at
                       V (above 0, at most 1) of full speed, back and forth.
  --help               this text.

Login:
  --auth RULE          token: the UsernameToken only; digest: HTTP Digest
                       only; both: both at once; either (default): either one,
                       and a request with neither gets 401 and a Digest challenge.
  --digest-algorithm A SHA-256, MD5 or both (default: both, SHA-256 first).
  --nonce-seconds S    a Digest nonce lasts S seconds (default 300), then is
                       refused with stale=true.

Clock (answers, the HTTP Date header, the token's time window):
  --clock refuse       GetSystemDateAndTime answers a fault.
  --clock login        GetSystemDateAndTime needs the account.
  --clock local        its answer carries the local time only, no UTC.
  --clock-skew S       camsim's clock runs S seconds ahead (negative: behind).

SOAP and media:
  --soap 1.1           SOAP 1.1 only: a 1.2 request gets a 1.1 VersionMismatch.
  --soap 415           a SOAP 1.2 request gets HTTP 415.
  --report-host HOST   stream and snapshot addresses name HOST, not the address
                       the request came to (a camera behind port forwarding).
  --media2-only        only the newer media service: the older one refuses all.

Motion:
  --motion EVERY:LASTS a motion every EVERY seconds, lasting LASTS (for
                       example 20:4): the moving object crosses the scene and
                       the events say so.

Discovery:
  --no-discovery       no WS-Discovery.
  --discovery-port N   the UDP port for Probes (default 3702; 0 picks one).
  --discovery-announce HOST:PORT  send Hello and Bye there instead.

Fault options (for tests):
  --refuse-credentials refuse every login, ONVIF and RTSP alike (what needs no
                       login is still told).
  --delay-ms N         wait N milliseconds before every ONVIF answer (others
                       are served meanwhile).
  --unanswered OP      take every request for the ONVIF operation OP (for
                       example GetPresetTours) and never answer it; may be
                       given for several operations.
  --cut-rtsp-after S   close each RTSP session S seconds after it started
                       playing; new sessions are still accepted.
  --stall-after S      send no more frames once a stream has played S
                       seconds; its sessions stay open.
  --rtsp-timeout S     the RTSP session timeout (default 60): a session over
                       UDP that neither a request nor RTCP keeps alive for S
                       seconds ends, logged as "expired".
  --malformed-soap     answer every ONVIF call with broken XML.
  --faults FILE        start faults as FILE plans them, one a line:
                       AT CAMERA KIND SECONDS [NAME=VALUE...] [every PERIOD]
                       (AT and PERIOD in seconds from camsim's start).
                       POST /camsim/fault?kind=K&seconds=S[&NAME=VALUE] on a
                       camera's ONVIF port (Digest login) starts one at once.
                       Kinds: reboot, freeze, stall, network-cut, clock-jump
                       (by=SECONDS), drop-subscriptions, event-storm
                       (rate=PER_SECOND), password-change, stream-change
                       (width=W, height=H), codec-change.
  --truth FILE         write what happened, one JSON object a line: faults,
                       RTSP sessions with their first and last frame, motion,
                       events delivered.
Every access unit carries its camera, boot and frame number and camsim's
clock in an SEI user-data message. camsim audit reads a recording of a
camsim stream (MP4, MKV, MPEG-TS, or a folder of segments) and tells each
gap, repeat and disorder in its frames, and with --truth the fault behind
each gap: exit status 0 when no frame is missing, 1 when one is, 2 when the
recording cannot be read.
)";
}

// Takes the first line and ignores the rest of the file; spaces in that line belong to the
// password. Failures are std::runtime_error, where the checks above throw std::invalid_argument,
// so a caller can tell a bad file from a wrong argument.
std::string readPasswordFile(const std::string& file)
{
    std::ifstream in(file);
    std::string password;
    // getline fails on a file without a single character as well as on one that did not open, so
    // both get this message. A last line with no line break still counts as read.
    if (!in || !std::getline(in, password))
        throw std::runtime_error("cannot read the password file " + file);
    // getline drops the line feed but leaves the carriage return of a file with Windows line ends,
    // which would otherwise become part of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    // Tested after the carriage return is gone, so a file whose first line is blank is refused
    // with either kind of line end.
    if (password.empty())
        throw std::runtime_error("the password file " + file + " holds no password");
    return password;
}
