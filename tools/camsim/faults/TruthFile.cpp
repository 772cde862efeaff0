/*
 * Formats what happens at the cameras as JSON lines and passes them to the output file. The public
 * methods build only the fields of their own kind of record; line() puts the clock and the
 * camera's number in front, closes the object and writes it in one call. Nothing is written when
 * the file is not enabled.
 */
#include "TruthFile.h"

#include "JsonText.h"

TruthFile::TruthFile(const std::string& file, std::chrono::seconds skew, int firstCamera)
    : skew_(skew), firstCamera_(firstCamera), out_(file)
{
}

// The skew is added to the machine's clock on every call, so a shift of the system time shows up
// here too.
std::int64_t TruthFile::clockMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (std::chrono::system_clock::now() + skew_).time_since_epoch())
        .count();
}

void TruthFile::line(int camera, const std::string& fields)
{
    if (!out_.enabled())
        return;
    // Turns the index into the site's number: with a first camera of 5, index 2 is written as 7.
    out_.write("{\"clock_ms\": " + std::to_string(clockMs()) + ", \"camera\": " + std::to_string(firstCamera_ + camera) + ", "
               + fields + "}");
}

void TruthFile::fault(int camera, const char* kind, const char* state, int seconds, const std::string& values)
{
    // `values` goes in unquoted, so it must already be valid JSON, such as faultValuesJson
    // returns.
    line(camera, "\"fault\": " + json::quoted(kind) + ", \"state\": " + json::quoted(state)
                     + ", \"seconds\": " + std::to_string(seconds) + ", \"values\": " + values);
}

void TruthFile::session(int camera, const char* profile, const char* state, const std::string& client,
                        std::int64_t frame, std::uint32_t boot)
{
    // The key of the frame number depends on the state: "first" for exactly "start", "last" for
    // anything else.
    line(camera, "\"session\": " + json::quoted(state) + ", \"profile\": " + json::quoted(profile) + ", \"client\": "
                     + json::quoted(client) + ", \"" + (std::string(state) == "start" ? "first" : "last")
                     + "\": " + std::to_string(frame) + ", \"boot\": " + std::to_string(boot));
}

void TruthFile::silence(int camera, const char* profile, std::uint64_t first, std::uint64_t last)
{
    line(camera, "\"silence\": {\"first\": " + std::to_string(first) + ", \"last\": " + std::to_string(last)
                     + "}, \"profile\": " + json::quoted(profile));
}

void TruthFile::motion(int camera, bool moving)
{
    line(camera, std::string("\"motion\": ") + (moving ? "\"start\"" : "\"end\""));
}

void TruthFile::event(int camera, int subscription, std::size_t messages)
{
    line(camera, "\"event\": \"delivered\", \"subscription\": " + std::to_string(subscription)
                     + ", \"messages\": " + std::to_string(messages));
}
