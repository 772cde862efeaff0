#pragma once
#include "JsonLinesFile.h"
#include "KovMessage.h"

#include <string>
#include <vector>

// What jobsim read from one request.
struct LoggedRequest {
    struct Nested {
        std::vector<NamedText> attributes;
        std::vector<NamedText> values;
        std::string error; // set when the nested text could not be read
    };

    std::string msgType;
    std::string job;
    std::string command;
    std::vector<NamedText> attributes;
    std::vector<NamedText> values;
    std::string nestedName; // the value that carries a nested message
    Nested nested;
    std::string error; // set when the request itself could not be read
};

// One JSON object per line and request, its first field "time" (UTC, to
// the millisecond); values of names ending in
// "Password" are written as "***". Disabled when given no file.
class RequestLog {
public:
    explicit RequestLog(const std::string& file);
    void write(const LoggedRequest& request);
    // An object already in JSON, such as an alarm's; the time is put first.
    void writeLine(const std::string& json);

    static std::string toJson(const LoggedRequest& request);

private:
    JsonLinesFile out_;
};
