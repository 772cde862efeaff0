/*
 * Parses the whole buffer from its start on each call and keeps no state between calls, so the
 * caller simply tries again when more bytes have come. It finds the end of the head, splits it
 * into lines, checks the request line, then the headers, and last whether the stated body has
 * arrived. Any broken rule returns at once through refused with the status to answer. The work is
 * done on views into the buffer, and what the request keeps is copied into its strings, so the
 * caller may erase the buffer afterwards.
 */
#include "HttpRequestReader.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace {

// Also drops a trailing '\r', so lines split at '\n' come out the same with either line ending.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Setting bit 0x20 folds letter case: 'A' (0x41) and 'a' (0x61) both become 0x61.
bool sameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// Whether a comma-separated header value names `token` (case ignored).
bool listHas(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (sameWord(trimmed(value.substr(0, comma)), token))
            return true;
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return false;
}

// Spaces, control characters, non-ASCII bytes and separators all fail, so a header name with a
// space before its colon is refused.
bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c > 32 && c < 127 && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

HttpRequestRead refused(int status)
{
    HttpRequestRead read;
    read.state = HttpRequestRead::State::Refused;
    read.status = status;
    return read;
}

} // namespace

HttpRequestRead readHttpRequest(std::string_view received, std::size_t maximumBody)
{
    // Empty lines before a request are allowed, and skipped.
    std::size_t start = 0;
    while (start < received.size() && (received[start] == '\r' || received[start] == '\n'))
        ++start;
    const std::string_view rest = received.substr(start);
    std::size_t headEnd = rest.find("\r\n\r\n");
    std::size_t separator = 4;
    // Whichever blank line comes first ends the head. With "\n\n" at 20 and "\r\n\r\n" at 30, 22
    // <= 30 picks the bare one; if there is no "\r\n\r\n", headEnd is npos and any bare one wins.
    if (const auto bare = rest.find("\n\n"); bare != std::string_view::npos && bare + 2 <= headEnd) {
        headEnd = bare;
        separator = 2;
    }
    // Without an end in sight the head may still grow, but only up to the limit; past it, waiting
    // is pointless.
    if (headEnd == std::string_view::npos)
        return rest.size() > MaximumHttpHeadBytes ? refused(431) : HttpRequestRead{};
    if (headEnd > MaximumHttpHeadBytes)
        return refused(431);

    std::vector<std::string_view> lines;
    for (std::string_view head = rest.substr(0, headEnd); !head.empty();) {
        const auto end = head.find('\n');
        lines.push_back(trimmed(head.substr(0, end)));
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    }
    // The extra one is the request line: 100 headers make 101 lines.
    if (lines.empty() || lines.size() > MaximumHttpHeaders + 1)
        return refused(lines.empty() ? 400 : 431);

    HttpRequestRead read;
    read.headRead = true;
    HttpRequest& request = read.request;
    const std::string_view line = lines[0];
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return refused(400);
    const std::string_view method = line.substr(0, firstSpace);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from index
    // 4. Extra spaces around it are trimmed; one inside it is refused below.
    std::string_view target = trimmed(line.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    const std::string_view version = line.substr(lastSpace + 1);
    if (!isToken(method) || target.empty() || target.find_first_of(" \t") != std::string_view::npos)
        return refused(400);
    // "HTTP/2.0" gets 505, a version this reader does not speak; "FOO" is no version at all and
    // gets 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return refused(version.substr(0, 5) == "HTTP/" ? 505 : 400);
    // An absolute address (as sent to a proxy) names the path after its host.
    for (const std::string_view scheme : {"http://", "https://"})
        if (target.size() > scheme.size() && sameWord(target.substr(0, scheme.size()), scheme)) {
            const auto slash = target.find('/', scheme.size());
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
    if (target.front() != '/')
        return refused(400);
    request.method = method;
    request.target = target;
    request.path = target.substr(0, target.find('?'));
    read.head = method == "HEAD";

    bool http11 = version == "HTTP/1.1";
    bool close = false;
    bool keepAlive = false;
    std::optional<std::size_t> length;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::string_view header = lines[k];
        const auto colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0 || !isToken(header.substr(0, colon)))
            return refused(400);
        const std::string_view name = header.substr(0, colon);
        const std::string_view value = trimmed(header.substr(colon + 1));
        if (sameWord(name, "Content-Length")) {
            std::size_t given = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), given);
            if (error == std::errc::result_out_of_range)
                return refused(413);
            // The whole value must be digits, so "12a" and "-5" are refused. A repeated header is
            // accepted when it gives the same length; two different lengths would leave the body's
            // end in doubt.
            if (value.empty() || error != std::errc() || end != value.data() + value.size()
                || (length && *length != given))
                return refused(400);
            length = given;
        } else if (sameWord(name, "Transfer-Encoding")) {
            return refused(411);
        } else if (sameWord(name, "Connection")) {
            close = close || listHas(value, "close");
            keepAlive = keepAlive || listHas(value, "keep-alive");
        } else if (sameWord(name, "Expect")) {
            read.expectsContinue = sameWord(value, "100-continue");
        } else if (sameWord(name, "Content-Type")) {
            request.contentType = value;
        } else if (sameWord(name, "Authorization")) {
            request.authorization = value;
        }
    }
    // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to stay, and "close"
    // wins over "keep-alive".
    read.keepAlive = !close && (http11 || keepAlive);
    const std::size_t bodyBytes = length.value_or(0);
    // Judged by the stated length, before the body is waited for.
    if (bodyBytes > maximumBody)
        return refused(413);
    const std::size_t bodyStart = start + headEnd + separator;
    // Still Incomplete, but expectsContinue is already set, so the caller can send the interim
    // answer that the client may be waiting for.
    if (received.size() - bodyStart < bodyBytes)
        return read; // the head, waiting for its body
    request.body = received.substr(bodyStart, bodyBytes);
    // Counts skipped empty lines too: 2 of those bytes, a head of 40, a separator of 4 and a body
    // of 10 make 56, where the next request begins.
    read.consumed = bodyStart + bodyBytes;
    read.state = HttpRequestRead::State::Complete;
    return read;
}
