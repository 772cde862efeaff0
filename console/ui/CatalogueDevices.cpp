#include "CatalogueDevices.h"

#include "DataAccess.h"
#include "Failure.h"

#include <optional>

namespace {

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

void readDevices(Recordset& records, const std::function<void(const DeviceRows::Values&)>& each)
{
    int device = 0;
    DeviceRows::Values values;
    std::array<std::optional<std::size_t>, ValueCount> ordinals;
    while (!records.Eof()) {
        ++device;
        for (std::size_t i = 0; i < ValueCount; ++i)
            values[i] = fieldText(records, DeviceValues[i].column, ordinals[i], device);
        each(values);
        records.MoveNext();
    }
}
