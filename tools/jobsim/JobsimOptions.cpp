/*
 * Turns the words of jobsim's command line into a JobsimOptions and holds the help text. Words are
 * read left to right as pairs of option and value, with help the one option that stands alone; a
 * repeated option overrides the earlier one, while --refuse collects entries by command. Ranges
 * are checked as each number is read, but the demand for a port waits until the end, since options
 * may come in any order. A bad command line leaves as an exception, so the caller never sees
 * half-read options.
 */
#include "JobsimOptions.h"

#include "WholeNumber.h"

#include <stdexcept>

JobsimOptions parseJobsimOptions(const std::vector<std::string>& args)
{
    JobsimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            // Returns at once, so help works without --port and the words after it are not looked
            // at, while a mistake before it still throws. The caller must test help before using
            // port, which may still be -1.
            return options;
        }
        // An unknown option in last place ends here as well as a known one without its value, so
        // the message names both causes.
        if (i + 1 >= args.size())
            throw std::invalid_argument("unknown option or missing value: " + option);
        // The next word is taken as the value whatever it looks like: "--db --log" names a
        // database file "--log". Stepping i here keeps the value from being read as an option.
        const std::string& value = args[++i];
        if (option == "--port")
            options.port = wholeNumber(option, value, 0, 65535);
        else if (option == "--db")
            options.dbFile = value;
        else if (option == "--log")
            options.logFile = value;
        else if (option == "--delay-ms")
            options.delayMs = wholeNumber(option, value, 0, 3600000);
        else if (option == "--alarm-port")
            options.alarmPort = value == "none" ? std::nullopt : std::optional(wholeNumber(option, value, 0, 65535));
        else if (option == "--alarm-timeout-ms")
            options.alarmTimeoutMs = wholeNumber(option, value, 1, 3600000);
        else if (option == "--refuse") {
            // Split at the first '=': "GoPreset=E" gives GoPreset and E. With no '=' the type is
            // empty and is turned down below, as is "A=B=S", whose type would be "B=S"; a leading
            // '=' would leave no command name.
            const auto equals = value.find('=');
            const std::string type = equals == std::string::npos ? "" : value.substr(equals + 1);
            if (equals == 0 || (type != "S" && type != "E" && type != "W" && type != "M" && type != "none"))
                throw std::invalid_argument("--refuse needs COMMAND=TYPE with TYPE one of S, E, W, M, none, not \""
                                            + value + "\"");
            // Naming a command again replaces its type. The name is not compared with the commands
            // jobsim knows.
            options.refusals[value.substr(0, equals)] = type;
        } else
            throw std::invalid_argument("unknown option: " + option);
    }
    // The range above lets in only 0 to 65535, so a negative port means that --port was not given.
    if (options.port < 0)
        throw std::invalid_argument("--port is required");
    return options;
}

std::string jobsimUsage()
{
    // A raw string, so its line breaks and indentation are what the user sees. The numbers in it
    // are plain text: a change to the defaults in JobsimOptions (8001, 30000) or to the limits in
    // AlarmListener (4096 bytes, 256 connections, a second of back-off) has to be made here too.
    return R"(Usage: jobsim --port N [--db FILE] [--log FILE] [--refuse COMMAND=TYPE]... [--delay-ms N]
              [--alarm-port N|none] [--alarm-timeout-ms N]

A stand-in for the product's job server. It listens on 127.0.0.1 only and
answers each HTTP POST / whose body is a KovMSG request:
  RunOnlineJob   jobs of bs_Admin.Device: LoadPresetByNodeKey, SavePreset
  ExecParameter  device commands: SetDOon, SetDOoff, SetVideo, SetQuality,
                 QueryQuality, GoPreset, SetPreset, RemovePreset, GetConfig,
                 SetPatrolList (state kept per node key while it runs)
A request it cannot read is answered with message type S and a description.
It also stands in for the product's alarm listener: each connection's bytes
(an alarm tool sends "CH:<location>#AD:<value>") are logged.

Options:
  --port N             TCP port on 127.0.0.1; 0 picks a free port. The port in
                       use is printed as "jobsim listening on 127.0.0.1:N".
  --db FILE            SQLite file holding the saved presets (created when
                       missing); without it the presets live in memory.
  --log FILE           append one JSON object per request: the time in UTC
                       ("time", ISO 8601 to the millisecond), its message type,
                       job, command, root attributes and every value in order,
                       nested messages as their own values; values of names
                       ending in "Password" are written as "***".
  --refuse CMD=TYPE    answer the device command or job CMD with message type
                       TYPE and an Errcontent. S, E and W refuse: the command
                       is not carried out. M carries it out and adds a
                       confirmation; none carries it out with no type. Repeatable.
  --delay-ms N         wait N milliseconds before every answer.
  --alarm-port N|none  TCP port on 127.0.0.1 of the alarm listener (8001 by
                       default; 0 picks a free port, printed as "alarm listener
                       on 127.0.0.1:N"; none: no listener). A port in use is
                       reported and jobsim goes on serving jobs. Connections
                       are served side by side, each until the peer closes or
                       the alarm time-out passes; at most 4096 bytes of each
                       are kept. At most 256 are served at once: the next is
                       closed at once. A failed accept (out of descriptors) is
                       tried again after a back-off of up to a second. The log
                       gets one JSON object per connection: the bytes escaped,
                       the location and value, or why they are no alarm line;
                       and one with "listener" for each connection closed at
                       once and each failed accept (also on standard error).
  --alarm-timeout-ms N how long the alarm listener serves one connection at
                       most (30000 by default): an alarm tool may hold its
                       connection open while it shows a box.
  --help               this text.
)";
}
