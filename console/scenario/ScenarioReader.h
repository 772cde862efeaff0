#pragma once
#include "Scenario.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads a scenario file: its name, its settings and its steps, each checked
// against the step vocabulary. Throws ScenarioError naming file, line and
// column of what is wrong: YAML that does not parse, an unknown step,
// setting or expectation, a value of the wrong kind.
Scenario readScenario(const std::string& file);

// A variable's value by name; nothing when it has none.
using Variables = std::function<std::optional<std::string>(const std::string& name)>;

// The text with each ${NAME} replaced; throws ScenarioError at the value's
// place for a variable without a value.
std::string substituted(const Written& value, const Variables& variables);

// The scenario with every variable put in and every value checked for its
// kind again; nothing is run before all of it holds.
Scenario resolved(const Scenario& scenario, const Variables& variables);

// The variables a scenario names, in order of first use.
std::vector<std::string> variablesNamed(const Scenario& scenario);
