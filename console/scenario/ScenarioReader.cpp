/*
 * Turns a YAML scenario into a Scenario and puts variables into it. Reader walks the document from
 * the top map down to single values and checks each against the step vocabulary as it is met, so
 * that a mistake is reported with its place before a step is run. A value that holds a `${NAME}`
 * reference passes the reading unchecked for its kind. resolved() makes up for that: it fills a
 * copy and applies the kind check again, to the same values under the same kinds. Both rounds and
 * the listing of variables share one scan for references, so they agree on what counts as one.
 */
#include "ScenarioReader.h"

#include "StepVocabulary.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <set>

namespace {

// The words that `until` of a wait step may hold. Each needs its own branch in the runner's wait,
// where a word without one would be handled like "trace".
const std::set<std::string> WaitConditions{"live", "lost", "motion-start", "motion-end", "alarm", "trace"};

Place placeOf(const std::string& file, const YAML::Mark& mark)
{
    return {file, mark.line + 1, mark.column + 1};
}

// Reads one file, whose path it keeps for the places in its messages. The checks that need no path
// are static; checkResolvedKind is public as well, because resolved() calls it without a Reader.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    Scenario read()
    {
        YAML::Node root;
        try {
            root = YAML::LoadFile(file_);
        } catch (const YAML::BadFile&) {
            // BadFile is itself a YAML::Exception, so it has to be caught first or it would be
            // reported as bad YAML. Without a file there is no position, hence 0:0.
            throw ScenarioError({file_, 0, 0}, "cannot read the file");
        } catch (const YAML::Exception& bad) {
            throw ScenarioError(placeOf(file_, bad.mark), "not YAML: " + bad.msg);
        }
        // An empty file parses to a null node, which is no map, and so ends here too.
        if (!root.IsMap())
            throw ScenarioError(at(root), "expected a map with name, settings and steps");
        Scenario scenario;
        scenario.file = file_;
        for (const auto& entry : root) {
            const std::string key = entry.first.as<std::string>();
            if (key == "name")
                scenario.name = scalar(entry.second, "the scenario's name").text;
            else if (key == "settings")
                readSettings(entry.second, scenario);
            else if (key == "steps")
                readSteps(entry.second, scenario);
            else if (key == "for-each-device")
                readForEach(entry.second, scenario);
            else
                throw ScenarioError(at(entry.first),
                                    "unknown key '" + key + "': expected name, settings, for-each-device or steps");
        }
        // Catches both a missing `steps` key and an empty list.
        if (scenario.steps.empty())
            throw ScenarioError(at(root), "expected a list of steps");
        return scenario;
    }

private:
    Place at(const YAML::Node& node) const { return placeOf(file_, node.Mark()); }

    // Takes a value as the text it was written as, numbers included; converting is left to whoever
    // uses it. A key with nothing after its colon is null and not a scalar, so it is refused here,
    // while an empty pair of quotes is accepted as empty text.
    Written scalar(const YAML::Node& node, const std::string& what) const
    {
        if (!node.IsScalar())
            throw ScenarioError(at(node), "expected " + what + " as a plain value");
        // yaml-cpp tags a quoted scalar "!".
        return {node.Scalar(), at(node), node.Tag() == "!" ? 1 : 0};
    }

    void readSettings(const YAML::Node& node, Scenario& scenario)
    {
        if (!node.IsMap())
            throw ScenarioError(at(node), "expected settings as a map of orvane.ini keys");
        for (const auto& entry : node) {
            const std::string key = entry.first.as<std::string>();
            if (!knownSetting(key))
                throw ScenarioError(at(entry.first), "unknown setting '" + key + "': expected a key of orvane.ini");
            Written value = scalar(entry.second, "the value of " + key);
            checkKind(value, numericSetting(key) ? ValueKind::Number : ValueKind::Text, key);
            checkSecret(value, key);
            scenario.settings[key] = std::move(value);
        }
    }

    void readForEach(const YAML::Node& node, Scenario& scenario)
    {
        // With both keys present, a size other than 2 means an additional key, which is refused
        // like an unknown key elsewhere.
        if (!node.IsMap() || !node["kind"] || !node["name"] || node.size() != 2)
            throw ScenarioError(at(node), "expected for-each-device as {kind: access or sql-server, name: NAME}");
        scenario.forEachKind = scalar(node["kind"], "the catalogue's kind");
        scenario.forEachName = scalar(node["name"], "the catalogue's name");
        checkCatalogueKind(scenario.forEachKind);
    }

    static void checkCatalogueKind(const Written& kind)
    {
        if (kind.text != "access" && kind.text != "sql-server")
            throw ScenarioError(kind.place, "expected the catalogue's kind: access or sql-server");
    }

    void readSteps(const YAML::Node& node, Scenario& scenario)
    {
        if (!node.IsSequence())
            throw ScenarioError(at(node), "expected steps as a list");
        for (const auto& item : node)
            scenario.steps.push_back(readStep(item));
    }

    // A step comes in two forms: a bare name such as `- home`, or a map in which one key is the
    // step's name and `expect` and `timeout` may stand beside it.
    Step readStep(const YAML::Node& item)
    {
        Step step;
        step.place = at(item);
        if (item.IsScalar()) {
            step.action = item.Scalar();
            // There is no separate value node for a bare name, so the name's own node is passed;
            // checkStep recognises it by its text and treats it as no value.
            checkStep(step, item);
            return step;
        }
        if (!item.IsMap())
            throw ScenarioError(at(item), "expected a step: its name, its values and an optional expect");
        YAML::Node values;
        bool named = false;
        // The keys may come in any order, so `expect` can stand before the step's name. The first
        // key that is neither `expect` nor `timeout` is the name, a second such key is an error,
        // and the value is checked after the loop, when the name is known for certain.
        for (const auto& entry : item) {
            const std::string key = entry.first.as<std::string>();
            if (key == "expect") {
                readExpect(entry.second, step);
            } else if (key == "timeout") {
                Written value = scalar(entry.second, "a time-out in seconds");
                checkKind(value, ValueKind::Number, "timeout");
                step.timeoutSeconds = std::stod(value.text);
            } else if (named) {
                throw ScenarioError(at(entry.first),
                                    "unknown key '" + key + "' in step " + step.action + ": expected expect or timeout");
            } else {
                named = true;
                step.action = key;
                step.place = at(entry.first);
                values = entry.second;
            }
        }
        if (!named)
            throw ScenarioError(at(item), "expected a step name: one of " + stepNames());
        checkStep(step, values);
        return step;
    }

    void checkStep(Step& step, const YAML::Node& values)
    {
        const StepKind* kind = stepKind(step.action);
        if (!kind)
            throw ScenarioError(step.place, "unknown step '" + step.action + "': expected one of " + stepNames());
        // Three ways of giving no value: an undefined node, a null as in `- home:`, and the bare
        // form `- home`, where the scalar is the step's own name.
        const bool empty = !values.IsDefined() || values.IsNull() || (values.IsScalar() && values.Scalar() == step.action);
        switch (kind->shape) {
        case StepShape::Nothing:
            if (!empty)
                throw ScenarioError(at(values), "step " + step.action + " takes no value");
            break;
        case StepShape::OptionalValue:
            if (empty)
                break;
            // An optional value that is present is held to the same rules as a required one.
            [[fallthrough]];
        case StepShape::Value:
            if (empty)
                throw ScenarioError(step.place, "step " + step.action + " expects a value");
            step.value = scalar(values, "the value of " + step.action);
            checkKind(step.value, kind->valueKind, step.action);
            break;
        case StepShape::Named:
            readNamed(*kind, values, step);
            break;
        }
    }

    void readNamed(const StepKind& kind, const YAML::Node& values, Step& step)
    {
        // A step without values goes straight to the check for required ones, so the message names
        // the first value that is missing.
        if (values.IsDefined() && !values.IsNull()) {
            if (!values.IsMap())
                throw ScenarioError(at(values), "step " + step.action + " expects named values");
            for (const auto& entry : values) {
                const std::string key = entry.first.as<std::string>();
                if (kind.names.count(key) == 0)
                    throw ScenarioError(at(entry.first), "unknown value '" + key + "' of step " + step.action);
                Written value = scalar(entry.second, "the value of " + key);
                checkKind(value, kind.numbers.count(key) ? ValueKind::Number : ValueKind::Text, key);
                checkSecret(value, key);
                step.values[key] = std::move(value);
            }
        }
        // The runner reads some values with at(). One that is not listed as required in the
        // vocabulary would fail there, in the middle of a case, instead of here.
        for (const std::string& key : kind.required)
            if (step.values.count(key) == 0)
                throw ScenarioError(step.place, "step " + step.action + " expects a value '" + key + "'");
        if (step.action == "load-catalogue")
            checkCatalogueKind(step.values.at("kind"));
        if (step.action == "wait") {
            const auto until = step.values.find("until");
            if (until != step.values.end() && WaitConditions.count(until->second.text) == 0)
                throw ScenarioError(until->second.place, "expected until: live, lost, motion-start, motion-end, "
                                                         "alarm or trace");
            // Exactly one of the two must be given. The sides are equal when both are missing
            // (true and true) and when both are present (false and false), and either case is
            // refused.
            if ((until == step.values.end()) == (step.values.count("seconds") == 0))
                throw ScenarioError(step.place, "step wait expects seconds or until");
        }
    }

    void readExpect(const YAML::Node& node, Step& step)
    {
        if (!node.IsMap())
            throw ScenarioError(at(node), "expected expect as a map of expectations");
        for (const auto& entry : node) {
            const std::string key = entry.first.as<std::string>();
            // Nested maps become dotted keys: `fields: {PresetNo: 3}` is kept as "fields.PresetNo"
            // with the text "3". One level is unfolded; a map below that fails in scalar().
            if ((key == "fields" || key == "trace" || key == "position") && entry.second.IsMap()) {
                for (const auto& nested : entry.second)
                    addExpectation(step, key + "." + nested.first.as<std::string>(), nested);
                continue;
            }
            addExpectation(step, key, entry);
        }
    }

    template <typename Entry>
    void addExpectation(Step& step, const std::string& key, const Entry& entry)
    {
        if (!knownExpectation(key))
            throw ScenarioError(at(entry.first), "unknown expectation '" + key +
                                                     "': expected type, box, fields, trace, stream, fps, alarm, "
                                                     "motion or position (pan, tilt, zoom)");
        Written value = scalar(entry.second, "the expected " + key);
        checkKind(value, expectationKind(key), key);
        // Should a key come twice, the later one replaces the earlier.
        step.expect[key] = std::move(value);
    }

    // A scenario file is shared and kept: a password in it would be a
    // password stored in the clear.
    static void checkSecret(const Written& value, const std::string& key)
    {
        // Matches "password" itself and names ending in "Password" with a capital P, such as
        // DefaultDevicePassword. The length is tested first because size() - 8 would wrap around
        // for a shorter key.
        const bool secret = key == "password" || (key.size() >= 8 && key.compare(key.size() - 8, 8, "Password") == 0);
        if (secret && !value.text.empty() && (value.text.rfind("${", 0) != 0 || value.text.back() != '}'))
            throw ScenarioError(value.place, "expected " + key + " as a ${VARIABLE}: a password is never written "
                                                                "in a scenario");
    }

    // Values with variables are checked once the variables are put in.
    static void checkKind(const Written& value, ValueKind kind, const std::string& what)
    {
        if (value.text.find("${") != std::string::npos)
            return;
        checkResolvedKind(value, kind, what);
    }

public:
    static void checkResolvedKind(const Written& value, ValueKind kind, const std::string& what)
    {
        if (readsAs(kind, value.text))
            return;
        // Indexed by the number of the ValueKind, so the texts must keep the order of its
        // enumerators, and a new kind needs its text here.
        static const char* const Expected[] = {"text", "a number", "on or off", "HOST:PORT",
                                                 "a number, <N or >N"};
        throw ScenarioError(value.place, "expected " + std::string(Expected[static_cast<int>(kind)]) + " for " +
                                             what + ", found '" + value.text + "'");
    }

private:
    std::string file_;
};

// Calls `each` with the positions of "$" and "}" and the name between them. In "a${X}b" these are
// 1, 4 and "X". A reference that is not closed ends the scan, and the rest counts as plain text.
template <typename Each>
void eachReference(const std::string& text, Each each)
{
    std::size_t at = 0;
    while ((at = text.find("${", at)) != std::string::npos) {
        const std::size_t end = text.find('}', at + 2);
        if (end == std::string::npos)
            return;
        each(at, end, text.substr(at + 2, end - at - 2));
        at = end + 1;
    }
}

// Visits the settings first and then the steps in their order, each map by key, and hands over the
// kind the reader checked the value against. A kind rule changed in the reader must be changed
// here too.
void eachValue(Scenario& scenario, const std::function<void(Written&, ValueKind, const std::string&)>& each)
{
    for (auto& [key, value] : scenario.settings)
        each(value, numericSetting(key) ? ValueKind::Number : ValueKind::Text, key);
    for (Step& step : scenario.steps) {
        // stepKind() gives null for an unknown action. That is not tested here, so the scenario
        // must have come through checkStep.
        const StepKind& kind = *stepKind(step.action);
        if (!step.value.text.empty())
            each(step.value, kind.valueKind, step.action);
        for (auto& [key, value] : step.values)
            each(value, kind.numbers.count(key) ? ValueKind::Number : ValueKind::Text, key);
        for (auto& [key, value] : step.expect)
            each(value, expectationKind(key), key);
    }
}

} // namespace

Scenario readScenario(const std::string& file) { return Reader(file).read(); }

std::string substituted(const Written& value, const Variables& variables)
{
    std::string text;
    // Where the uncopied part of the text begins. With N as 7, "cam-${N}.local" gives "cam-" and
    // "7", moves this to 8, and the last line adds ".local". What was put in is not searched for
    // references again.
    std::size_t copied = 0;
    eachReference(value.text, [&](std::size_t at, std::size_t end, const std::string& name) {
        const std::optional<std::string> found = variables(name);
        if (!found) {
            Place place = value.place;
            // Points at the reference itself: a quoted value at column 9 with its reference at
            // offset 4 is reported at 9 + 1 + 4 = 14.
            place.column += value.quoted + static_cast<int>(at);
            throw ScenarioError(place, "no value for the variable ${" + name + "}: expected it from --set, the "
                                       "environment or the rows");
        }
        text += value.text.substr(copied, at - copied) + *found;
        copied = end + 1;
    });
    return text + value.text.substr(copied);
}

Scenario resolved(const Scenario& scenario, const Variables& variables)
{
    // The scenario passed in keeps its references, so it can be resolved again with other
    // variables, such as those of the next row.
    Scenario copy = scenario;
    eachValue(copy, [&](Written& value, ValueKind kind, const std::string& what) {
        if (value.text.find("${") == std::string::npos)
            return;
        value.text = substituted(value, variables);
        // The check for written passwords is not repeated: by now the text is the password that
        // the variable stood for, and the check would refuse it.
        Reader::checkResolvedKind(value, kind, what);
    });
    return copy;
}

std::vector<std::string> variablesNamed(const Scenario& scenario)
{
    std::vector<std::string> names;
    // eachValue hands out changeable values, hence the copy, although nothing is changed here.
    Scenario copy = scenario;
    eachValue(copy, [&](Written& value, ValueKind, const std::string&) {
        eachReference(value.text, [&](std::size_t, std::size_t, const std::string& name) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        });
    });
    return names;
}
