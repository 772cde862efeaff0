// Text of any shape converted as typed numbers are. A conversion fails with
// Failure or gives the nearest whole number within its width, and the two
// widths agree.
#include "FuzzCheck.h"

#include "Failure.h"
#include "NumericConversion.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {
template <typename Convert>
auto attempt(Convert convert) -> std::optional<decltype(convert())>
{
    try {
        return convert();
    } catch (const Failure&) {
        return std::nullopt;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto number = attempt([&] { return parseNumber(text); });
    const auto wide = attempt([&] { return toInt32(text); });
    const auto narrow = attempt([&] { return toInt16(text); });

    if (wide) {
        FUZZ_CHECK(number && std::fabs(*number - *wide) <= 0.5);
        FUZZ_CHECK(*wide == toInt32(*number));
    }
    if (narrow)
        FUZZ_CHECK(wide && *wide == *narrow);
    if (wide && *wide >= INT16_MIN && *wide <= INT16_MAX)
        FUZZ_CHECK(narrow);
    return 0;
}
