#pragma once
#include "ConsoleSettings.h"
#include "FormControls.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DeviceRows;
class QStringListModel;

// Loading the device catalogue from the product database into the device
// list, and filling the camera fields from a chosen device. Owns the devices
// read (created at the first load that gets as far as the query).
class DeviceCatalogue {
public:
    DeviceCatalogue(const CataloguePanel& catalogue, const CameraPanel& camera, const ConsoleSettings& settings,
                    const std::string& programFolder);
    ~DeviceCatalogue();

    // "SQL Server" while its option button is selected, "Access" otherwise.
    std::string GetDBType() const;
    std::string GetConnectionString(const std::string& strClientID) const;

    void cmdLoadDevice_Click();
    void cboDevice_Click();

    bool holdsDeviceList() const { return deviceList_ != nullptr; }
    // A value of the device chosen in the list, by the name the camera
    // fields are filled from (NetworkIP, DevicePassword, ...); nothing while
    // no device is chosen.
    std::optional<std::string> chosenValue(std::string_view name) const;
    // The location of the device the node key names, as the last load read
    // it (the first such device); the node key itself for a device the list
    // does not hold (typed by hand, or no list loaded). For the alarm lines
    // of the camera's motion.
    std::string alarmLocation(const std::string& nodeKey) const;
    // Releases the device list, as the window unloads.
    void release();

private:
    DeviceRows& deviceList();

    const CataloguePanel& catalogue_;
    const CameraPanel& camera_;
    const ConsoleSettings& settings_;
    const std::string& programFolder_;
    std::unique_ptr<DeviceRows> deviceList_;
    // The device list's entries (the list's own model).
    QStringListModel* entries_;
};
