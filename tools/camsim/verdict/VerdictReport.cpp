/*
 * Renders a list of client verdicts in two forms, indented plain text and JUnit XML, written
 * straight to the caller's stream. Both writers name a client and camera and build the evidence of
 * a failed rule through the same helpers, so the two reports show the same log lines. Escaping
 * belongs to the XML path and is applied after a text is put together. Nothing is kept between
 * calls.
 */
#include "VerdictReport.h"

#include <algorithm>

namespace {

// A FAILED rule shows this many of its lines, then how many more.
constexpr std::size_t ShownLines = 10;

// The camera number keeps two cameras of one client apart. A client with an empty name still gets
// a readable title, such as "unknown client camera 2".
std::string suiteName(const ClientVerdict& verdict)
{
    return (verdict.client.empty() ? std::string("unknown client") : verdict.client) + " camera "
        + std::to_string(verdict.camera);
}

std::string evidence(const RuleResult& result)
{
    std::string text;
    // With 13 lines, the first 10 are printed and the note says 3 more; with exactly 10 there is
    // no note.
    for (std::size_t k = 0; k < std::min(result.lines.size(), ShownLines); ++k)
        text += "  line " + std::to_string(result.lines[k]->line) + ": " + std::string(result.lines[k]->text) + "\n";
    if (result.lines.size() > ShownLines)
        text += "  and " + std::to_string(result.lines.size() - ShownLines) + " lines more\n";
    return text;
}

// Text for XML character data and attributes; bytes XML cannot carry at all
// (control characters) become '?'.
std::string xmlEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as below
        // 0x20, so UTF-8 sequences pass unchanged. A carriage return becomes '?'.
        default: out += static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' ? '?' : c;
        }
    }
    return out;
}

} // namespace

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Passed: return "PASSED";
    case Outcome::Failed: return "FAILED";
    case Outcome::NotSeen: return "NOT SEEN";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

void writeVerdictText(std::ostream& out, const std::vector<ClientVerdict>& verdicts)
{
    for (const ClientVerdict& verdict : verdicts) {
        out << suiteName(verdict) << "\n";
        for (const RuleResult& result : verdict.results) {
            out << "  " << result.rule << " " << outcomeName(result.outcome);
            if (result.outcome == Outcome::Failed)
                out << ": " << result.reason << "\n" << evidence(result);
            else
                out << "\n";
        }
    }
}

void writeVerdictJunit(std::ostream& out, const std::vector<ClientVerdict>& verdicts)
{
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"camsim verdict\">\n";
    for (const ClientVerdict& verdict : verdicts) {
        // The totals stand in the opening tag, so they are counted before the loop that writes the
        // cases.
        const auto count = [&](Outcome outcome) {
            return std::count_if(verdict.results.begin(), verdict.results.end(),
                                 [&](const RuleResult& result) { return result.outcome == outcome; });
        };
        const std::string suite = xmlEscaped(suiteName(verdict));
        out << "  <testsuite name=\"" << suite << "\" tests=\"" << verdict.results.size() << "\" failures=\""
            << count(Outcome::Failed) << "\" errors=\"0\" skipped=\"" << count(Outcome::NotSeen) << "\">\n";
        for (const RuleResult& result : verdict.results) {
            out << "    <testcase classname=\"" << suite << "\" name=\"" << result.rule << "\"";
            if (result.outcome == Outcome::Passed) {
                out << "/>\n";
                // A passed case is a self-closing element, so the closing tag below must not
                // follow it.
                continue;
            }
            out << ">\n";
            if (result.outcome == Outcome::Failed)
                out << "      <failure message=\"" << xmlEscaped(result.reason) << "\">" << xmlEscaped(evidence(result))
                    << "</failure>\n";
            else
                out << "      <skipped message=\"NOT SEEN: the log holds no traffic for this rule\"/>\n";
            out << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}
