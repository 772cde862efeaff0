#pragma once
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

// A log of one JSON object a line, appended to and flushed line by line so
// a test reading it sees every line written; lines come from any thread.
// Given no file name it writes nothing.
class JsonLinesFile {
public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit JsonLinesFile(const std::string& file)
    {
        if (file.empty())
            return;
        out_.emplace(file, std::ios::app);
        if (!*out_)
            throw std::runtime_error("cannot open the log file " + file);
    }

    bool enabled() const { return out_.has_value(); }

    void write(const std::string& json)
    {
        if (!out_)
            return;
        const std::lock_guard lock(mutex_);
        *out_ << json << '\n' << std::flush;
    }

private:
    std::mutex mutex_;
    std::optional<std::ofstream> out_;
};
