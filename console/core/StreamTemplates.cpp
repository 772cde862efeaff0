#include "StreamTemplates.h"

#include "Failure.h"

std::string fillTemplate(const std::string& addressTemplate, const TemplateFields& fields)
{
    std::string address;
    std::size_t at = 0;
    while (at < addressTemplate.size()) {
        const std::size_t open = addressTemplate.find('{', at);
        const std::size_t close = open == std::string::npos ? open : addressTemplate.find('}', open);
        if (close == std::string::npos) {
            address += addressTemplate.substr(at);
            break;
        }
        address += addressTemplate.substr(at, open - at);
        const std::string name = addressTemplate.substr(open + 1, close - open - 1);
        const auto field = fields.find(name);
        if (field == fields.end())
            throw Failure("The stream address template \"" + addressTemplate + "\" names {" + name
                          + "}, which is no field of a camera");
        address += field->second;
        at = close + 1;
    }
    return address;
}

StreamTemplates StreamTemplates::load(const std::filesystem::path& programFolder)
{
    StreamTemplates templates;
    templates.streams_ = IniGroup::read(programFolder / "streams.ini", "Streams");
    return templates;
}

std::optional<std::string> StreamTemplates::forDeviceLibrary(const std::string& deviceLibrary) const
{
    return streams_.value(deviceLibrary);
}
