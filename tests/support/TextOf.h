#pragma once
#include <cstdio>
#include <string>

// What a shell command writes on its standard output, once it has ended
// (an independent peer: node, ffprobe, curl); empty when it cannot start.
inline std::string commandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}
