#include "DeviceCatalogue.h"

#include "BusyPointer.h"
#include "CatalogueQuery.h"
#include "ConnectionString.h"
#include "DataAccess.h"
#include "Failure.h"
#include "NumericConversion.h"
#include "QuietList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>


namespace {

// Result column read, and the name its value is kept under in the device row.
struct DeviceValue {
    const char* column;
    const char* name;
};
constexpr DeviceValue DeviceValues[] = {
    {"ParentDeviceKey", "ParentDeviceKey"}, {"DeviceKey", "DeviceKey"},         {"DeviceLib", "DeviceLib"},
    {"ImageID", "ImageID"},                 {"tblNode.NodeKey", "NodeKey"},     {"DeviceNode", "DeviceNode"},
    {"NetworkIP", "NetworkIP"},             {"NetworkPort", "NetworkPort"},     {"DeviceAccount", "DeviceAccount"},
    {"DevicePassword", "DevicePassword"},   {"Location", "Location"},
};

// A value of the current device as text. A failure (no such column, a null
// value) names the device's place in the result and the column.
std::string fieldText(Recordset& records, const char* column, int device)
{
    try {
        if (const std::optional<std::string> value = records.Fields(column))
            return *value;
        throw Failure("Invalid use of Null");
    } catch (const Failure& failure) {
        std::string where = "device " + std::to_string(device);
        where.append(", column ").append(column).append(": ").append(failure.what());
        throw Failure(where);
    }
}

} // namespace

std::string DeviceCatalogue::GetDBType() const
{
    return catalogue_.OptDB[0]->isChecked() ? SqlServerKind : AccessKind;
}

std::string DeviceCatalogue::GetConnectionString(const std::string& /*strClientID*/) const
{
    return buildConnectionString(GetDBType(), programFolder_, catalogue_.txtDBName->text().toStdString(), settings_);
}

MessageDocument& DeviceCatalogue::deviceList()
{
    if (!deviceList_)
        deviceList_ = std::make_unique<MessageDocument>();
    return *deviceList_;
}

void DeviceCatalogue::cmdLoadDevice_Click()
{
    const BusyPointer busy;
    Connection connection(settings_.DBOdbcDriver);
    Recordset records;
    std::string trappedCause;
    int device = 0;
    try {
        connection.Open(GetConnectionString(""), "", "", -1);
        records.Open(CatalogueQuery, connection, -1, -1, -1);
        QComboBox* devices = catalogue_.cboDevice;
        quiet_list::replaceEntries(devices, {});
        MessageDocument& devicesRead = deviceList();
        devicesRead.Clear();
        while (!records.Eof()) {
            ++device;
            devicesRead.AddNew();
            for (const DeviceValue& value : DeviceValues)
                devicesRead.SetValue(value.name, fieldText(records, value.column, device), 0);
            quiet_list::append(devices, QString::fromStdString(fieldText(records, "Location", device)));
            devicesRead.Update();
            records.MoveNext();
        }
        // Selecting the first device fills the fields (a failure there is
        // reported by the selection itself); an empty catalogue has none to
        // select.
        if (devices->count() > 0)
            devices->setCurrentIndex(0);
    } catch (const std::exception& failure) {
        trappedCause = failure.what();
    }
    // Closing a recordset that never opened fails; the tester is told why the
    // load did not get that far.
    try {
        records.Close();
    } catch (const std::exception& closeFailure) {
        throw Failure(std::string(closeFailure.what()) + "\n" + trappedCause);
    }
    connection.Close();
    // A load that stopped part way lists the devices read before the failure;
    // the tester is told it is not the whole catalogue, and why.
    if (!trappedCause.empty())
        throw Failure("The device list stops before " + trappedCause);
}

void DeviceCatalogue::cboDevice_Click()
{
    const int selected = catalogue_.cboDevice->currentIndex();
    if (selected < 0)
        return;
    MessageDocument& devices = deviceList();
    devices.MoveFirst();
    for (int i = 0; i < selected; ++i)
        devices.MoveNext();

    const CameraPanel& c = camera_;
    const auto value = [&](const char* name) { return QString::fromStdString(devices.GetValue(name)); };
    c.txtDeviceKey->setText(value("ParentDeviceKey"));
    c.txtDeviceLib->setText(value("DeviceLib"));
    c.txtDeviceID->setText(value("DeviceNode"));
    c.txtNodeKey->setText(value("NodeKey"));
    // The device key names the dome type of the same number; -1 selects none.
    const int domeType = toInt16(parseNumber(devices.GetValue("DeviceKey")) - 100);
    if (domeType < -1 || domeType >= c.cboDomeType->count())
        throw Failure("Invalid property value: no dome type " + std::to_string(domeType + 100));
    c.cboDomeType->setCurrentIndex(domeType);
    c.txtIP->setText(value("NetworkIP"));
    c.txtPort->setText(value("NetworkPort"));
    c.txtAccount->setText(value("DeviceAccount"));
    c.txtPwd->setText(value("DevicePassword"));
}
