#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Where something stands in a scenario or rows file (line and column from 1).
struct Place {
    std::string file;
    int line = 0;
    int column = 0;

    std::string text() const { return file + ":" + std::to_string(line) + ":" + std::to_string(column); }
};

// The scenario cannot be run: the message names the place and what was
// expected there. orvane-run exits 2 for it, before anything is sent.
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(const Place& place, const std::string& what) : std::runtime_error(place.text() + ": " + what) {}
};

// A value as written, `${NAME}` references still in it, and where it stands.
struct Written {
    std::string text;
    Place place;
    int quoted = 0; // 1 when the text stands in quotes after the place
};

// One step: a console action by its tester's name, its values, and what is
// expected of it. Nested expectations are flattened ("fields.PresetNo",
// "trace.kind").
struct Step {
    std::string action;
    Place place;
    Written value;                          // a step with one plain value
    std::map<std::string, Written> values;  // a step with named values
    std::map<std::string, Written> expect;
    double timeoutSeconds = 10;
};

struct Scenario {
    std::string file;
    std::string name;
    std::map<std::string, Written> settings; // keys of orvane.ini
    // The catalogue whose devices are the rows ("access" or "sql-server" and
    // its name); empty kind: none.
    Written forEachKind;
    Written forEachName;
    std::vector<Step> steps;
};
