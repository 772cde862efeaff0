#pragma once
#include "form/FormControls.h"
#include "form/FormState.h"

#include <string>

class JobMessenger;

// The preset list of the current camera: 8 or 20 numbered positions, named
// from the names saved for the node in the product database.
class PresetList {
public:
    PresetList(FormState& state, const FormControls& controls, JobMessenger& messenger)
        : state_(state), controls_(controls), messenger_(messenger)
    {
    }

    // True when the saved names were read into the list; false when the reply
    // reported an error or a warning (the list keeps its plain numbers).
    bool GetPreset(const std::string& strNodeKey);

private:
    int listSize() const;
    void writeSavedNames();

    FormState& state_;
    const FormControls& controls_;
    JobMessenger& messenger_;
};
