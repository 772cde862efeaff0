// Bytes of any shape on a connection to jobsim's alarm listener, kept as the
// listener keeps them (at most AlarmLine::MaxBytes, longer input cut). The log
// line made of them is one JSON object in valid UTF-8 whose escaped bytes read
// back to exactly what came, and an alarm read from them is exactly the line.
#include "FuzzCheck.h"

#include "AlarmListener.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Undoes the log's escaping of bytes: a doubled backslash, \xNN.
std::string unescaped(const QJsonValue& value)
{
    const QByteArray text = value.toString().toUtf8();
    std::string bytes;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        FUZZ_CHECK(at + 1 < text.size());
        if (text[at + 1] == '\\') {
            bytes += '\\';
            ++at;
            continue;
        }
        FUZZ_CHECK(text[at + 1] == 'x' && at + 3 < text.size());
        bool read = false;
        bytes += static_cast<char>(text.mid(at + 2, 2).toInt(&read, 16));
        FUZZ_CHECK(read);
        at += 3;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool cut = size > AlarmLine::MaxBytes;
    std::string bytes(reinterpret_cast<const char*>(data), cut ? AlarmLine::MaxBytes : size);
    const AlarmLine line = AlarmLine::parse(bytes, cut);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line.toJson()), &error);
    if (error.error != QJsonParseError::NoError)
        std::fprintf(stderr, "%s\n%s\n", qPrintable(error.errorString()), line.toJson().c_str());
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    const QJsonObject logged = document.object();
    FUZZ_CHECK(unescaped(logged["alarm"]) == bytes);
    FUZZ_CHECK(logged["bytes"].toInteger() == static_cast<qint64>(bytes.size()));
    FUZZ_CHECK(logged["cut"].toBool() == cut);
    FUZZ_CHECK(line.fault.empty() != logged.contains("fault"));
    if (!line.fault.empty()) {
        FUZZ_CHECK(!logged.contains("location") && !logged.contains("value"));
        return 0;
    }
    FUZZ_CHECK(!cut);
    // The line is "CH:" location "#AD:" value, a line end at most after it,
    // and the value holds no "#AD:" of its own.
    const std::string location = unescaped(logged["location"]), value = unescaped(logged["value"]);
    FUZZ_CHECK(location == *line.location && value == *line.value);
    FUZZ_CHECK(value.find("#AD:") == std::string::npos);
    const std::string rebuilt = "CH:" + location + "#AD:" + value;
    FUZZ_CHECK(bytes == rebuilt || bytes == rebuilt + "\n" || bytes == rebuilt + "\r\n");
    return 0;
}
