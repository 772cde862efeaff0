// Query strings and form bodies of any shape read by camsim's query value
// reader (the motion trigger's "seconds"). A value found lies inside the
// input and holds no field separator; the seconds are absent, invalid or
// from 1 to 3600.
#include "FuzzCheck.h"

#include "QueryValues.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    if (const auto value = queryValue(query, "seconds"); value && !value->empty()) {
        FUZZ_CHECK(value->data() >= query.data() && value->data() + value->size() <= query.data() + query.size());
        FUZZ_CHECK(value->find('&') == std::string_view::npos);
    }
    const auto seconds = secondsOf(query, -1);
    FUZZ_CHECK(!seconds || *seconds == -1 || (*seconds >= 1 && *seconds <= 3600));
    FUZZ_CHECK(!seconds || *seconds != -1 || !queryValue(query, "seconds"));
    return 0;
}
