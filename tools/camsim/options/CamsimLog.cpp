/*
 * Turns camsim's records into lines of JSON. Each write overload builds just the members of its
 * object, already joined by commas, and passes them to line, which puts the time in front, adds
 * the braces and hands the result to the file. Text goes through json::quoted, while numbers and
 * booleans are written bare.
 */
#include "CamsimLog.h"

#include "JsonText.h"
#include "UtcText.h"

#include <chrono>
#include <cstdio>

CamsimLog::CamsimLog(const std::string& file) : out_(file) {}

void CamsimLog::write(const OnvifCall& call)
{
    // The record carries only whether a password was given, not the password, so there is nothing
    // here that could leak into the log; an empty text means none was given.
    line("\"camera\":" + std::to_string(call.camera) + ",\"onvif\":" + json::quoted(call.service)
         + ",\"operation\":" + json::quoted(call.operation) + ",\"user\":" + json::quoted(call.user)
         + ",\"password\":" + json::quoted(call.passwordGiven ? "***" : "") + ",\"login\":" + json::quoted(call.login)
         + ",\"status\":" + std::to_string(call.status)
         + ",\"fault\":" + json::quoted(call.fault) + ",\"client\":" + json::quoted(call.client)
         + ",\"basic\":" + (call.basic ? "true" : "false")
         + ",\"password_text\":" + (call.passwordText ? "true" : "false"));
}

void CamsimLog::write(const RtspSession& session)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", session.seconds);
    line("\"rtsp\":" + json::quoted(session.path) + ",\"client\":" + json::quoted(session.client) + ",\"seconds\":" + seconds
         + ",\"end\":" + json::quoted(session.end) + ",\"back_channel\":" + (session.backChannel ? "true" : "false")
         + ",\"described\":" + (session.described ? "true" : "false") + ",\"timeout\":" + std::to_string(session.timeout));
}

void CamsimLog::write(const BackChannel& backChannel)
{
    // Shared by the whole recording and by each of its seconds, so both carry the same three
    // members; the braces are left to the caller, since the whole's members sit directly in the
    // line's object.
    const auto measure = [](const SoundMeasure& sound) {
        char fields[96];
        std::snprintf(fields, sizeof fields, "\"seconds\":%.2f,\"level_dbfs\":%.1f,\"frequency_hz\":%.0f", sound.seconds,
                      sound.levelDbfs, sound.frequencyHz);
        return std::string(fields);
    };
    std::string seconds;
    // The first object opens without a comma and later ones with it, so two seconds give
    // {...},{...} and none gives an empty array.
    for (const SoundMeasure& second : backChannel.sound.seconds)
        seconds += (seconds.empty() ? "{" : ",{") + measure(second) + "}";
    line("\"backchannel\":" + json::quoted(backChannel.path) + ",\"client\":" + json::quoted(backChannel.client) + ","
         + measure(backChannel.sound.whole) + ",\"each_second\":[" + seconds + "]");
}

void CamsimLog::write(const Snapshot& snapshot)
{
    line("\"camera\":" + std::to_string(snapshot.camera) + ",\"snapshot\":" + json::quoted(snapshot.profile)
         + ",\"client\":" + json::quoted(snapshot.client) + ",\"login\":" + json::quoted(snapshot.login)
         + ",\"status\":" + std::to_string(snapshot.status) + ",\"bytes\":" + std::to_string(snapshot.bytes)
         + ",\"basic\":" + (snapshot.basic ? "true" : "false"));
}

void CamsimLog::write(const Subscription& subscription)
{
    line("\"camera\":" + std::to_string(subscription.camera) + ",\"subscription\":" + std::to_string(subscription.id)
         + ",\"change\":" + json::quoted(subscription.change) + ",\"termination\":"
         + json::quoted(subscription.termination) + ",\"address\":" + json::quoted(subscription.path));
}

void CamsimLog::write(const Motion& motion)
{
    line("\"camera\":" + std::to_string(motion.camera) + ",\"motion\":" + json::quoted(motion.moving ? "start" : "end"));
}

void CamsimLog::write(const ProbesDropped& dropped)
{
    line("\"discovery\":\"probes dropped\",\"source\":" + json::quoted(dropped.source)
         + ",\"count\":" + std::to_string(dropped.count));
}

void CamsimLog::line(const std::string& fields)
{
    // The time is the machine's own clock, without the skew of CamsimClock, so under --clock-skew
    // it differs from times in camsim's answers.
    if (out_.enabled())
        out_.write("{\"time\":" + json::quoted(utcMillisecondsText(std::chrono::system_clock::now())) + "," + fields + "}");
}
