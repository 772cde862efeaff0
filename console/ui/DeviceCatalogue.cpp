#include "DeviceCatalogue.h"

#include "BusyPointer.h"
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

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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
constexpr std::size_t ValueCount = std::size(DeviceValues);

// The place of a value in a device's row, by the name it is kept under.
constexpr std::size_t valueIndex(std::string_view name)
{
    std::size_t i = 0;
    while (i < ValueCount && DeviceValues[i].name != name)
        ++i;
    return i;
}
constexpr std::size_t LocationValue = valueIndex("Location");
static_assert(LocationValue < ValueCount);

// A value of the current device as text, its column found by name at the
// first device. A failure (no such column, a null value) names the device's
// place in the result and the column.
std::string fieldText(Recordset& records, const char* column, std::optional<std::size_t>& ordinal, int device)
{
    try {
        if (!ordinal)
            ordinal = records.FieldOrdinal(column);
        if (std::optional<std::string> value = records.FieldAt(*ordinal))
            return std::move(*value);
        throw Failure("Invalid use of Null");
    } catch (const Failure& failure) {
        std::string where = "device " + std::to_string(device);
        where.append(", column ").append(column).append(": ").append(failure.what());
        throw Failure(where);
    }
}

} // namespace

// The devices read, in the order read, each value as text: one buffer of all
// their values one after another and where each ends. A device costs its own
// bytes and 44 more; an XML row store took 1.9 KB a device in nodes and names.
class DeviceRows {
public:
    using Values = std::array<std::string, ValueCount>;

    void clear()
    {
        text_.clear();
        ends_.clear();
    }

    void add(const Values& values)
    {
        for (const std::string& value : values) {
            text_ += value;
            // A catalogue's texts stay far below 4 GB (an Access file is at most 2).
            ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        }
    }

    std::size_t size() const { return ends_.size() / ValueCount; }

    std::string_view value(std::size_t device, std::size_t which) const
    {
        const std::size_t at = device * ValueCount + which;
        const std::size_t begin = at ? ends_[at - 1] : 0;
        return std::string_view(text_).substr(begin, ends_[at] - begin);
    }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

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
    int device = 0;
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
        DeviceRows::Values values;
        std::array<std::optional<std::size_t>, ValueCount> ordinals;
        while (!records.Eof()) {
            ++device;
            for (std::size_t i = 0; i < ValueCount; ++i)
                values[i] = fieldText(records, DeviceValues[i].column, ordinals[i], device);
            entries->append(QString::fromStdString(values[LocationValue]));
            devicesRead.add(values);
            records.MoveNext();
        }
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
