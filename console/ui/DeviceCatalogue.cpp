#include "DeviceCatalogue.h"

#include "BusyPointer.h"
#include "CatalogueDevices.h"
#include "CatalogueQuery.h"
#include "ConnectionString.h"
#include "DataAccess.h"
#include "Failure.h"
#include "NumericConversion.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringListModel>

#include <optional>
#include <string_view>

DeviceCatalogue::DeviceCatalogue(const CataloguePanel& catalogue, const CameraPanel& camera,
                                 const ConsoleSettings& settings, const std::string& programFolder)
    : catalogue_(catalogue), camera_(camera), settings_(settings), programFolder_(programFolder),
      entries_(new QStringListModel(catalogue.cboDevice))
{
    // A list of texts: for 100,000 devices it takes a third of the memory of
    // the list's own items, and is filled in one step.
    catalogue.cboDevice->setModel(entries_);
}

DeviceCatalogue::~DeviceCatalogue() = default;

void DeviceCatalogue::release()
{
    deviceList_.reset();
}

std::string DeviceCatalogue::GetDBType() const
{
    return catalogue_.OptDB[0]->isChecked() ? SqlServerKind : AccessKind;
}

std::string DeviceCatalogue::GetConnectionString(const std::string& /*strClientID*/) const
{
    return buildConnectionString(GetDBType(), programFolder_, catalogue_.txtDBName->text().toStdString(), settings_);
}

DeviceRows& DeviceCatalogue::deviceList()
{
    if (!deviceList_)
        deviceList_ = std::make_unique<DeviceRows>();
    return *deviceList_;
}

void DeviceCatalogue::cmdLoadDevice_Click()
{
    const BusyPointer busy;
    Connection connection(settings_.DBOdbcDriver);
    Recordset records;
    std::string trappedCause;
    bool connected = false;
    // The entries of the device list, once the query has run: they go into
    // the list at once, which for many devices costs a fraction of adding
    // them one by one.
    std::optional<QStringList> entries;
    try {
        connection.Open(GetConnectionString(""), "", "", -1);
        connected = true;
        records.Open(CatalogueQuery, connection, -1, -1, -1);
        entries.emplace();
        DeviceRows& devicesRead = deviceList();
        devicesRead.clear();
        readDevices(records, [&](const DeviceRows::Values& values) {
            entries->append(QString::fromStdString(values[LocationValue]));
            devicesRead.add(values);
        });
    } catch (const std::exception& failure) {
        trappedCause = failure.what();
    }
    // The list shows the devices read: all of them, or those before a failure.
    if (entries) {
        QComboBox* devices = catalogue_.cboDevice;
        {
            // Quietly, as quiet_list does: no selection handler runs, and the
            // list shows no selection until one is made.
            const QSignalBlocker quiet(devices);
            entries_->setStringList(*entries);
            devices->setCurrentIndex(-1);
        }
        // Selecting the first device fills the fields (a failure there is
        // reported by the selection itself); an empty catalogue has none to
        // select, nor has a load that stopped.
        if (trappedCause.empty() && devices->count() > 0)
            devices->setCurrentIndex(0);
    }
    // No server answered: said first in our words, the driver's lines after.
    if (!connected && GetDBType() == SqlServerKind)
        throw Failure("No database answered at the SQL Server \"(local)\" (this machine, port 1433) for the database \""
                      + settings_.DBCatalog + "\".\n" + trappedCause);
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

std::string DeviceCatalogue::alarmLocation(const std::string& nodeKey) const
{
    if (deviceList_)
        for (std::size_t device = 0; device < deviceList_->size(); ++device)
            if (deviceList_->value(device, valueIndex("NodeKey")) == nodeKey)
                return std::string(deviceList_->value(device, LocationValue));
    return nodeKey;
}

std::optional<std::string> DeviceCatalogue::chosenValue(std::string_view name) const
{
    const int selected = catalogue_.cboDevice->currentIndex();
    if (!deviceList_ || selected < 0 || static_cast<std::size_t>(selected) >= deviceList_->size())
        return std::nullopt;
    return std::string(deviceList_->value(static_cast<std::size_t>(selected), valueIndex(name)));
}

void DeviceCatalogue::cboDevice_Click()
{
    const int selected = catalogue_.cboDevice->currentIndex();
    if (selected < 0)
        return;
    const DeviceRows& devices = deviceList();
    const auto device = static_cast<std::size_t>(selected);
    if (device >= devices.size())
        throw Failure("No current row: the last row has been passed or there are no rows");

    const CameraPanel& c = camera_;
    const auto text = [&](std::string_view name) { return devices.value(device, valueIndex(name)); };
    const auto value = [&](std::string_view name) {
        const std::string_view bytes = text(name);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    };
    c.txtDeviceKey->setText(value("ParentDeviceKey"));
    c.txtDeviceLib->setText(value("DeviceLib"));
    c.txtDeviceID->setText(value("DeviceNode"));
    c.txtNodeKey->setText(value("NodeKey"));
    // The device key names the dome type of the same number; -1 selects none.
    const int domeType = toInt16(parseNumber(text("DeviceKey")) - 100);
    if (domeType < -1 || domeType >= c.cboDomeType->count())
        throw Failure("Invalid property value: no dome type " + std::to_string(domeType + 100));
    c.cboDomeType->setCurrentIndex(domeType);
    c.txtIP->setText(value("NetworkIP"));
    c.txtPort->setText(value("NetworkPort"));
    c.txtAccount->setText(value("DeviceAccount"));
    c.txtPwd->setText(value("DevicePassword"));
}
