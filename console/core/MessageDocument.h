#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The XML message and record container of the job protocol: named values in
// the order set, attributes of the root element "KovMSG", and tables of rows
// with a current row. Texts are UTF-8. Every failure throws Failure with a
// description that says what went wrong.
class MessageDocument {
public:
    MessageDocument();
    ~MessageDocument();
    MessageDocument(MessageDocument&&) noexcept;
    MessageDocument& operator=(MessageDocument&&) noexcept;

    void Clear();
    void MoveNext();
    void MoveFirst();
    void AddNew();
    void Update();
    // After Clear alone the pair becomes a named value of the document; after
    // AddNew it fills a field of the current row. The flag is always 0.
    void SetValue(const std::string& name, const std::string& value, int flag = 0);
    std::string GetValue(const std::string& name) const;
    std::int16_t GetIntValue(const std::string& name) const;
    std::string GetAttribute(const std::string& path, const std::string& name) const;
    MessageDocument SelectDocument(const std::string& path) const;
    std::string GetMessageText() const;
    void LoadXml(const std::string& xml);
    std::string GetXml() const;
    void SetXml(const std::string& xml);
    std::int32_t GetRecordCount(const std::string& table) const;
    void SetAttribute(const std::string& element, const std::string& name, const std::string& value,
                      int flag = 0);

    // The named values and the root attributes in document order, for a
    // reader that needs all of them (the job server stand-in, its log).
    using NamedText = std::pair<std::string, std::string>;
    std::vector<NamedText> ListValues() const;
    std::vector<NamedText> ListAttributes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
