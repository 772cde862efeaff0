#pragma once
#include "form/ConsoleSettings.h"
#include "form/FormControls.h"
#include "form/FormState.h"

#include <string>

// Loading the device catalogue from the product database into the device
// list, and filling the camera fields from a chosen device.
class DeviceCatalogue {
public:
    DeviceCatalogue(FormState& state, const FormControls& controls, const ConsoleSettings& settings,
                    const std::string& programFolder)
        : state_(state), controls_(controls), settings_(settings), programFolder_(programFolder)
    {
    }

    // "SQL Server" while its option button is selected, "Access" otherwise.
    std::string GetDBType() const;
    std::string GetConnectionString(const std::string& strClientID) const;

    void cmdLoadDevice_Click();
    void cboDevice_Click();

private:
    FormState& state_;
    const FormControls& controls_;
    const ConsoleSettings& settings_;
    const std::string& programFolder_;
};
