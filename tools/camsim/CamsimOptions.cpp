/*
 * Turns the command line into options, holds the help text and reads the account's password from a
 * file. Bad input is reported by exceptions: std::invalid_argument for options, std::runtime_error
 * for the password file. The parser only notes the password file's name; reading it is a separate
 * call.
 */
#include "CamsimOptions.h"

#include "WholeNumber.h"

#include <fstream>
#include <stdexcept>

// Reads the arguments from left to right; an option given twice keeps its last value. The
// arguments are expected without the program's name, since the first one is already treated as an
// option.
CamsimOptions parseCamsimOptions(const std::vector<std::string>& args)
{
    CamsimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Returns at once, so nothing after it is checked, but a mistake before it has already
        // thrown.
        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        }
        // Options without a value have to be handled before the step below that takes the next
        // argument as one.
        if (option == "--refuse-credentials") {
            options.refuseCredentials = true;
            continue;
        }
        if (option == "--malformed-soap") {
            options.malformedSoap = true;
            continue;
        }
        // An unknown option in last place ends up here too, hence the message that names both
        // causes.
        if (i + 1 >= args.size())
            throw std::invalid_argument("unknown option or missing value: " + option);
        // The next argument is taken whatever it looks like: in "--log --help" the log file is
        // named "--help".
        const std::string& value = args[++i];
        if (option == "--cameras")
            options.cameras = wholeNumber(option, value, 1, 64);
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
        else if (option == "--listen")
            options.listen = value;
        else if (option == "--delay-ms")
            options.delayMs = wholeNumber(option, value, 0, 3600000);
        else if (option == "--cut-rtsp-after")
            options.cutRtspAfterSeconds = wholeNumber(option, value, 1, 86400);
        else if (option == "--stall-after")
            options.stallAfterSeconds = wholeNumber(option, value, 1, 86400);
        else if (option == "--write-frames")
            options.writeFrames = value;
        else if (option == "--frames")
            options.frames = wholeNumber(option, value, 1, 100000);
        else
            throw std::invalid_argument("unknown option: " + option);
    }
    // Camera k listens on port + k, so the last one needs port + cameras - 1. With 3 cameras 65533
    // is the highest port allowed; 65534 would need 65536. Checked after the loop because the two
    // options come in either order. Port 0 is exempt, as each camera then gets a free port.
    if (options.port != 0 && options.port + options.cameras - 1 > 65535)
        throw std::invalid_argument("--port " + std::to_string(options.port) + " leaves no port for camera "
                                    + std::to_string(options.cameras));
    return options;
}

std::string camsimUsage()
{
    // Nothing ties this text to the parser, so a new option or default has to be changed here as
    // well. A closing parenthesis directly followed by a double quote would end the raw string
    // early.
    return R"(Usage: camsim [--cameras N] [--port P] [--rtsp-port R] [--account NAME]
              [--password-file FILE] [--log FILE] [--listen ADDR] [fault options]
       camsim --write-frames FILE [--frames N]

A stand-in for IP cameras. Each camera k (k = 0 .. N-1) serves:
  ONVIF    device, media and PTZ services (SOAP 1.2 over HTTP) on port P + k:
           http://ADDR:P+k/onvif/device_service, media_service, ptz_service;
           every call but GetSystemDateAndTime needs a WS-Security
           UsernameToken of the account (PasswordDigest or PasswordText).
  RTSP     H.264 on the shared port R, login of the account (Basic or Digest):
           rtsp://ADDR:R/cameraK+1/main  640x480, 25 frames/s (profile "main")
           rtsp://ADDR:R/cameraK+1/sub   352x240, 15 frames/s (profile "sub")
The picture is a view onto the camera's own scene that follows its pan, tilt
and zoom. Once listening, camsim prints one line per camera:
  camera N "NAME" onvif URL main URL sub URL

Options:
  --cameras N          how many cameras (default 3).
  --port P             ONVIF port of the first camera (default 8080); 0 gives
                       every camera a free port.
  --rtsp-port R        RTSP port of all cameras (default 8554); 0 picks one.
  --account NAME       the account of every camera (default root).
  --password-file F    the account's password: the first line of F. Without
                       it, camsim.password beside the program.
  --log FILE           append one JSON object per ONVIF call and per RTSP
                       session; passwords and digests are written as "***".
  --listen ADDR        the address to listen on (default 127.0.0.1). Any other
                       address makes the cameras reachable from other machines.
  --write-frames FILE  write raw I420 frames of camera 1's main view to FILE
                       (as it streams them, from frame 0) and exit.
  --frames N           how many frames --write-frames writes (default 250).
  --help               this text.

Fault options (for tests):
  --refuse-credentials refuse every login, ONVIF and RTSP alike (the time of
                       day is still told, as without credentials).
  --delay-ms N         wait N milliseconds before every ONVIF answer.
  --cut-rtsp-after S   close each RTSP session S seconds after it started
                       playing; new sessions are still accepted.
  --stall-after S      send no more frames once a stream has played S
                       seconds; its sessions stay open.
  --malformed-soap     answer every ONVIF call with broken XML.
)";
}

// Only the first line counts, and spaces in it are kept as part of the password.
std::string readPasswordFile(const std::string& file)
{
    std::ifstream in(file);
    std::string password;
    // A file without any content fails here as well, since there is no line to get.
    if (!in || !std::getline(in, password))
        throw std::runtime_error("cannot read the password file " + file);
    // A file with Windows line ends leaves a carriage return behind, which would otherwise become
    // part of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    // Reached when the first line is blank, even if later lines hold text.
    if (password.empty())
        throw std::runtime_error("the password file " + file + " holds no password");
    return password;
}
