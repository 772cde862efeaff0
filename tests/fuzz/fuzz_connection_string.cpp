// OLE DB connection strings of any shape parsed as Connection::Open parses
// them, and the console's own strings built from settings and a file name of
// any shape: parsing what the console built gives back every setting it put
// in, and the file name unless a ";" in it breaks the string.
#include "FuzzCheck.h"

#include "ConnectionProperties.h"
#include "ConnectionString.h"
#include "ConsoleSettings.h"
#include "Failure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The input's lines, as many as asked for; missing ones are empty.
std::vector<std::string> lines(std::string_view text, std::size_t count)
{
    std::vector<std::string> out(count);
    for (std::size_t i = 0; i < count && !text.empty(); ++i) {
        const std::size_t end = text.find('\n');
        out[i] = std::string(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

void parseAsGiven(const std::string& text)
{
    try {
        const ConnectionProperties properties = ConnectionProperties::parse(text);
        for (const char* key : {"Provider", "Data Source", "Jet OLEDB:Database Password", "User ID", "Password",
                                "Initial Catalog", "Connection Timeout"})
            properties.get(key);
    } catch (const Failure&) {
    }
}

void buildAndParse(const std::string& text)
{
    const auto fields = lines(text, 4);
    ConsoleSettings settings;
    settings.DBLogin = fields[0];
    settings.DBPassword = fields[1];
    settings.DBCatalog = fields[2];
    const std::string& fileName = fields[3];

    const auto server = ConnectionProperties::parse(buildConnectionString(SqlServerKind, "/opt/bin", fileName, settings));
    FUZZ_CHECK(server.get("Provider") == "SQLOLEDB.1");
    FUZZ_CHECK(server.get("User ID") == settings.DBLogin);
    FUZZ_CHECK(server.get("Password") == settings.DBPassword);
    FUZZ_CHECK(server.get("Initial Catalog") == settings.DBCatalog);
    FUZZ_CHECK(server.get("Data Source") == "(local)");

    // The file name goes in as typed: one with a ";" may break the string.
    if (fileName.find(';') != std::string::npos)
        return;
    const auto access = ConnectionProperties::parse(buildConnectionString(AccessKind, "/opt/bin", fileName, settings));
    FUZZ_CHECK(access.get("Provider") == "Microsoft.Jet.OLEDB.4.0");
    if (fileName.empty() || (fileName.back() != ' ' && fileName.back() != '\t'))
        FUZZ_CHECK(access.get("Data Source") == "/opt/bin\\..\\DB\\" + fileName);
    FUZZ_CHECK(access.get("Jet OLEDB:Database Password") == settings.DBPassword);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    parseAsGiven(text);
    buildAndParse(text);
    return 0;
}
