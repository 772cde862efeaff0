#pragma once
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// The whole lines a log (camsim's, jobsim's, the trace's: one entry a line)
// holds so far, oldest first. A line its writer has not ended yet is left
// out, so a reader polling a live log never takes half an entry.
inline std::vector<std::string> logLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The lines that hold every one of `words`.
inline std::vector<std::string> logLinesWith(const std::string& path, std::initializer_list<std::string_view> words)
{
    std::vector<std::string> found;
    for (std::string& line : logLines(path)) {
        bool all = !line.empty();
        for (std::string_view word : words)
            all = all && line.find(word) != std::string::npos;
        if (all)
            found.push_back(std::move(line));
    }
    return found;
}
