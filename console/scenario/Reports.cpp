/*
 * Writes a finished run as JUnit XML and as an HTML page. Both writers build a pugixml tree in
 * memory and pass it to save(), so names and messages are escaped by the library. The counting
 * helpers all follow the run's rows flag, so both reports give the same totals: with rows a case
 * is one test, without them each step is.
 */
#include "Reports.h"

#include "Failure.h"

#include <pugixml.hpp>

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::string seconds(double value)
{
    // Three decimals, so 0.0456 becomes 0.046. snprintf cuts what would not fit instead of writing
    // past the array.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::size_t failures(const RunResult& run)
{
    // Counts in the same unit as tests(): two failed steps in one row make one failure, while
    // without rows they make two.
    std::size_t count = 0;
    for (const CaseResult& c : run.cases)
        if (run.rows)
            count += c.passed() ? 0 : 1;
        else
            for (const StepResult& step : c.steps)
                count += step.passed ? 0 : 1;
    return count;
}

std::size_t tests(const RunResult& run)
{
    if (run.rows)
        return run.cases.size();
    // Must match the number of testcase elements writeJunit adds, one a step here, or the suite's
    // totals would contradict its content.
    std::size_t count = 0;
    for (const CaseResult& c : run.cases)
        count += c.steps.size();
    return count;
}

// The sum of the test cases' times: the rows', or the steps'.
double totalSeconds(const RunResult& run)
{
    double total = 0;
    for (const CaseResult& c : run.cases)
        if (run.rows)
            total += c.seconds;
        else
            for (const StepResult& step : c.steps)
                total += step.seconds;
    return total;
}

void addCase(pugi::xml_node suite, const std::string& classname, const std::string& name, double time,
             const std::string& failure, const std::string& detail)
{
    pugi::xml_node test = suite.append_child("testcase");
    test.append_attribute("classname") = classname.c_str();
    test.append_attribute("name") = name.c_str();
    test.append_attribute("time") = seconds(time).c_str();
    // The message alone decides: JUnit readers take a testcase without a failure child as passed,
    // so a failed step has to bring a text that is not empty.
    if (failure.empty())
        return;
    pugi::xml_node node = test.append_child("failure");
    node.append_attribute("message") = failure.c_str();
    node.append_attribute("type") = "expectation";
    node.text() = detail.c_str();
}

void save(const pugi::xml_document& document, const std::string& file, const char* head)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The first line differs between the reports (XML declaration or doctype), so the caller gives
    // it and pugixml is told to write no declaration of its own.
    out << head;
    // Empty elements are written with a closing tag, because an HTML parser ignores the slash in
    // <td/> and would leave the cell open.
    document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                  pugi::encoding_utf8);
    // Flushing forces the buffered bytes out, so a full disk is noticed here; a file that could
    // not be opened fails this test as well.
    if (!out.flush())
        throw Failure("cannot write " + file);
}

void cell(pugi::xml_node row, const std::string& text)
{
    row.append_child("td").text() = text.c_str();
}

std::string imageData(const std::string& file)
{
    QFile image(QString::fromStdString(file));
    // A picture that cannot be read gives an empty source, and the page still shows its file name
    // as the alternative text.
    if (!image.open(QIODevice::ReadOnly))
        return {};
    // The bytes go into the page itself as a data URL, so the page can be moved without its
    // pictures.
    return "data:image/png;base64," + image.readAll().toBase64().toStdString();
}

const char* Style = "body{font-family:sans-serif;margin:1em}table{border-collapse:collapse}"
                    "td,th{border:1px solid #bbb;padding:4px;vertical-align:top;text-align:left}"
                    ".passed{color:#176117}.failed{color:#a11}pre{white-space:pre-wrap;max-width:60em}"
                    "img{max-width:352px}";

} // namespace

void writeJunit(const RunResult& run, const std::string& file)
{
    pugi::xml_document document;
    pugi::xml_node all = document.append_child("testsuites");
    pugi::xml_node suite = all.append_child("testsuite");
    // The document holds a single suite, so the root and the suite carry the same totals.
    for (pugi::xml_node node : {all, suite}) {
        node.append_attribute("name") = run.scenario.c_str();
        node.append_attribute("tests") = static_cast<unsigned long long>(tests(run));
        node.append_attribute("failures") = static_cast<unsigned long long>(failures(run));
        node.append_attribute("errors") = 0;
        node.append_attribute("time") = seconds(totalSeconds(run)).c_str();
    }
    for (const CaseResult& c : run.cases) {
        if (run.rows) {
            // A row is one test case, so the messages of its failed steps are gathered into one
            // text, a line for each, under the case's own failure message.
            std::string detail;
            for (const StepResult& step : c.steps)
                if (!step.passed)
                    detail += step.message + "\n";
            addCase(suite, run.scenario, c.name, c.seconds, c.failure(), detail);
            continue;
        }
        // The step number leads the name, which keeps two steps with the same action apart.
        for (const StepResult& step : c.steps)
            addCase(suite, run.scenario, std::to_string(step.number) + " " + step.action + " (" + step.place + ")",
                    step.seconds, step.message, step.message);
    }
    save(document, file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

void writeHtmlReport(const RunResult& run, const std::string& folder)
{
    // A folder that already exists is fine here; missing parents are made too.
    std::filesystem::create_directories(folder);
    pugi::xml_document document;
    pugi::xml_node html = document.append_child("html");
    html.append_attribute("lang") = "en";
    pugi::xml_node head = html.append_child("head");
    head.append_child("meta").append_attribute("charset") = "utf-8";
    head.append_child("title").text() = run.scenario.c_str();
    // Browsers do not decode entities inside a style element, while pugixml escapes <, > and & in
    // text. Style must therefore do without these characters, which rules out child selectors such
    // as "a>b".
    head.append_child("style").text() = Style;
    pugi::xml_node body = html.append_child("body");
    body.append_child("h1").text() = run.scenario.c_str();
    body.append_child("p").text() = (run.file + ": " + std::to_string(tests(run)) + " tests, " +
                                     std::to_string(failures(run)) + " failed, " + seconds(totalSeconds(run)) + " s")
                                        .c_str();
    for (const CaseResult& c : run.cases) {
        body.append_child("h2").text() = (c.name + (c.passed() ? " — passed" : " — failed")).c_str();
        pugi::xml_node table = body.append_child("table");
        pugi::xml_node header = table.append_child("tr");
        for (const char* title : {"Step", "Line", "Time (s)", "Verdict", "Exchanges", "Picture"})
            header.append_child("th").text() = title;
        for (const StepResult& step : c.steps) {
            pugi::xml_node row = table.append_child("tr");
            cell(row, std::to_string(step.number) + " " + step.action);
            cell(row, step.place);
            cell(row, seconds(step.seconds));
            pugi::xml_node verdict = row.append_child("td");
            verdict.append_attribute("class") = step.passed ? "passed" : "failed";
            verdict.text() = (step.passed ? std::string("passed") : step.message).c_str();
            // The cell is added even when the step left no trace entries, so the picture stays in
            // the sixth column under its heading.
            pugi::xml_node exchanges = row.append_child("td");
            for (const auto& entry : step.trace) {
                pugi::xml_node details = exchanges.append_child("details");
                // The summary is the line seen while the entry is folded; the full detail opens
                // below it without any script.
                details.append_child("summary").text() =
                    (std::string(kindName(entry->kind)) + " " + entry->what + ": " + entry->outcome).c_str();
                details.append_child("pre").text() = entry->detail.c_str();
            }
            pugi::xml_node picture = row.append_child("td");
            // A step without a snapshot leaves its cell empty. The file name is relative to the
            // report folder, so it is joined to that folder for reading.
            if (!step.snapshotFile.empty()) {
                pugi::xml_node image = picture.append_child("img");
                image.append_attribute("alt") = step.snapshotFile.c_str();
                image.append_attribute("src") =
                    imageData((std::filesystem::path(folder) / step.snapshotFile).string()).c_str();
            }
        }
    }
    // The doctype keeps browsers in standards mode.
    save(document, (std::filesystem::path(folder) / "index.html").string(), "<!DOCTYPE html>\n");
}
