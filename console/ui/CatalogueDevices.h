#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class Recordset;

// Result column read, and the name its value is kept under in the device row.
struct DeviceValue {
    const char* column;
    const char* name;
};

inline constexpr DeviceValue DeviceValues[] = {
    {"ParentDeviceKey", "ParentDeviceKey"}, {"DeviceKey", "DeviceKey"},         {"DeviceLib", "DeviceLib"},
    {"ImageID", "ImageID"},                 {"tblNode.NodeKey", "NodeKey"},     {"DeviceNode", "DeviceNode"},
    {"NetworkIP", "NetworkIP"},             {"NetworkPort", "NetworkPort"},     {"DeviceAccount", "DeviceAccount"},
    {"DevicePassword", "DevicePassword"},   {"Location", "Location"},
};
inline constexpr std::size_t ValueCount = std::size(DeviceValues);

// The place of a value in a device's row, by the name it is kept under.
constexpr std::size_t valueIndex(std::string_view name)
{
    std::size_t i = 0;
    while (i < ValueCount && DeviceValues[i].name != name)
        ++i;
    return i;
}
inline constexpr std::size_t LocationValue = valueIndex("Location");
static_assert(LocationValue < ValueCount);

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

// Reads every device of an open catalogue query, in order, handing each
// device's values to `each`. A failure (no such column, a null value) names
// the device's place in the result and the column; the devices before it
// were handed on. No widgets: the window's catalogue and orvane-run share it.
void readDevices(Recordset& records, const std::function<void(const DeviceRows::Values&)>& each);
