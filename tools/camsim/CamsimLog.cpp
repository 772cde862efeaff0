/*
 * Writes ONVIF calls and RTSP sessions as JSON lines. Each write method builds only its own
 * fields; line() puts the time in front, closes the object and appends it under a lock.
 */
#include "CamsimLog.h"

#include "JsonText.h"
#include "UtcText.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

CamsimLog::CamsimLog(const std::string& file)
{
    if (file.empty())
        return;
    out_.emplace(file, std::ios::app);
    if (!*out_)
        throw std::runtime_error("cannot open the log file " + file);
}

void CamsimLog::write(const OnvifCall& call)
{
    // Only whether a password was given is known here: "***" if so, else an empty string.
    line("\"camera\":" + std::to_string(call.camera) + ",\"onvif\":" + json::quoted(call.service)
         + ",\"operation\":" + json::quoted(call.operation) + ",\"user\":" + json::quoted(call.user)
         + ",\"password\":" + json::quoted(call.passwordGiven ? "***" : "") + ",\"status\":" + std::to_string(call.status)
         + ",\"fault\":" + json::quoted(call.fault));
}

void CamsimLog::write(const RtspSession& session)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", session.seconds);
    line("\"rtsp\":" + json::quoted(session.path) + ",\"client\":" + json::quoted(session.client) + ",\"seconds\":" + seconds
         + ",\"end\":" + json::quoted(session.end));
}

void CamsimLog::line(const std::string& fields)
{
    if (!out_)
        return;
    // Built before the lock is taken, so threads wait for each other only during the write.
    const std::string text = "{\"time\":" + json::quoted(utcText(std::chrono::system_clock::now())) + "," + fields + "}\n";
    const std::lock_guard lock(mutex_);
    *out_ << text << std::flush;
}
