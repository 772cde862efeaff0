#pragma once
#include <set>
#include <string>

// What a step takes after its name.
enum class StepShape {
    Nothing,        // "play"
    Value,          // "speed: 5"
    OptionalValue,  // "pan-left" or "pan-left: 1.5" (seconds)
    Named,          // "add-camera: {ip: ..., port: ...}"
};

// How a value must read once its variables are put in.
enum class ValueKind { Text, Number, OnOff, HostPort, Comparison /* "N", "<N" or ">N" */ };

struct StepKind {
    const char* action;
    StepShape shape;
    ValueKind valueKind = ValueKind::Text;           // of a plain value
    std::set<std::string> names = {};                // of named values
    std::set<std::string> numbers = {};              // named values that are numbers
    std::set<std::string> required = {};
    bool camera = false;                             // drives the player
};

// The step a tester's name stands for; nullptr for a name the runner does
// not know.
const StepKind* stepKind(const std::string& action);
// Every step name, for the message about an unknown one.
std::string stepNames();

// The expectations a step may carry ("fields.", "trace." and "position."
// prefix nested ones), and how each must read.
bool knownExpectation(const std::string& key);
ValueKind expectationKind(const std::string& key);

// The keys of orvane.ini a scenario may set, and those that are numbers.
bool knownSetting(const std::string& key);
bool numericSetting(const std::string& key);

// Reads a value of the kind; false when it does not.
bool readsAs(ValueKind kind, const std::string& text);
