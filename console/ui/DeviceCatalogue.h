#pragma once
#include "ConsoleSettings.h"
#include "FormControls.h"
#include "MessageDocument.h"

#include <memory>
#include <string>

// Loading the device catalogue from the product database into the device
// list, and filling the camera fields from a chosen device. Owns the device
// list document (created at the first load).
class DeviceCatalogue {
public:
    DeviceCatalogue(const CataloguePanel& catalogue, const CameraPanel& camera, const ConsoleSettings& settings,
                    const std::string& programFolder)
        : catalogue_(catalogue), camera_(camera), settings_(settings), programFolder_(programFolder)
    {
    }

    // "SQL Server" while its option button is selected, "Access" otherwise.
    std::string GetDBType() const;
    std::string GetConnectionString(const std::string& strClientID) const;

    void cmdLoadDevice_Click();
    void cboDevice_Click();

    bool holdsDeviceList() const { return deviceList_ != nullptr; }
    // Releases the device list, as the window unloads.
    void release() { deviceList_.reset(); }

private:
    MessageDocument& deviceList();

    const CataloguePanel& catalogue_;
    const CameraPanel& camera_;
    const ConsoleSettings& settings_;
    const std::string& programFolder_;
    std::unique_ptr<MessageDocument> deviceList_;
};
