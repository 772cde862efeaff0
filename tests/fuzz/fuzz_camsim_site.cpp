// Site files of any shape read by camsim site. A file is taken or refused
// with its name and line, never anything else; one taken numbers its
// cameras one after another from 1, within the highest camera number, and
// every word of every command it prints is free of blanks and of anything a
// shell would read, so the line runs as it is printed.
#include "FuzzCheck.h"

#include "CameraIdentity.h"
#include "SiteFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Site site;
    try {
        site = readSite(text, "fuzz.site");
    } catch (const SiteFileError& error) {
        FUZZ_CHECK(std::string_view(error.what()).rfind("fuzz.site:", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(!site.processes.empty());
    int next = 1;
    for (const SiteProcess& process : site.processes) {
        FUZZ_CHECK(process.firstCamera == next);
        FUZZ_CHECK(process.cameras >= 1);
        next += process.cameras;
        for (const std::string& word : process.options(site.name)) {
            FUZZ_CHECK(!word.empty());
            FUZZ_CHECK(word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_:@")
                       == std::string::npos);
        }
    }
    FUZZ_CHECK(next - 1 <= MaximumCameraNumber);
    return 0;
}
