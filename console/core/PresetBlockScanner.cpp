#include "PresetBlockScanner.h"

#include "Failure.h"

#include <string_view>

void scanPresetBlock(const std::string& reply, std::array<std::string, 20>& names)
{
    const std::string_view text(reply);
    const std::size_t marker = text.find("<presets>");
    if (marker == std::string_view::npos)
        return;
    const std::size_t blankLine = text.find("\r\n\r\n", marker);
    if (blankLine == std::string_view::npos)
        throw Failure("The device's preset list is malformed: no blank line ends the block after <presets>");
    // The block starts after the marker and the line break that follows it.
    const std::size_t start = marker + 11;
    if (blankLine <= start)
        return;
    std::string_view block = text.substr(start, blankLine - start);

    std::size_t position = 0;
    while (!block.empty()) {
        const std::size_t lineEnd = block.find("\r\n");
        const std::string_view line = block.substr(0, lineEnd);
        block = lineEnd == std::string_view::npos ? std::string_view() : block.substr(lineEnd + 2);
        const std::size_t separator = line.find("},");
        if (separator == std::string_view::npos)
            continue;
        if (position >= names.size())
            throw Failure(failure_text::SubscriptOutOfRange);
        names[position++] = std::string(line.substr(separator + 2));
    }
}
