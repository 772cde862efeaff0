// A reply text of any shape loaded into a MessageDocument and read the ways
// the console and jobsim read one. A load either fails with Failure or gives
// a document whose text loads back to the same document.
#include "FuzzCheck.h"

#include "Failure.h"
#include "MessageDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Walks the rows of the document's table the way the preset list does.
void readRows(MessageDocument& doc)
{
    doc.MoveFirst();
    for (int row = 0; row < 64; ++row) {
        try {
            doc.GetValue("PresetNo");
            doc.GetIntValue("PresetNo");
        } catch (const Failure&) {
        }
        try {
            doc.MoveNext();
        } catch (const Failure&) {
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    MessageDocument doc;
    try {
        doc.LoadXml(text);
    } catch (const Failure&) {
        return 0;
    }
    doc.GetAttribute("/KovMSG", "msgtype");
    doc.ListValues();
    doc.ListAttributes();
    doc.GetRecordCount("TblPresetConfig");
    readRows(doc);
    try {
        MessageDocument table = doc.SelectDocument("/KovMSG/TblPresetConfig");
        table.GetRecordCount("TblPresetConfig");
        readRows(table);
    } catch (const Failure&) {
    }

    // What GetXml writes, LoadXml and SetXml take back unchanged.
    const std::string xml = doc.GetXml();
    MessageDocument again;
    again.SetXml(xml);
    FUZZ_CHECK(again.GetXml() == xml);
    FUZZ_CHECK(again.ListValues() == doc.ListValues());
    FUZZ_CHECK(again.ListAttributes() == doc.ListAttributes());

    // A value set on the loaded document travels as set: the console puts
    // typed text (preset names, device fields) into requests this way. XML
    // holds no NUL, and no one types one.
    const std::string typed = text.substr(0, std::min<std::size_t>(64, text.find('\0')));
    doc.SetValue("NLSLocale", typed, 0);
    MessageDocument sent;
    sent.LoadXml(doc.GetXml());
    const auto values = sent.ListValues();
    FUZZ_CHECK(std::find(values.begin(), values.end(), MessageDocument::NamedText("NLSLocale", typed)) != values.end());
    return 0;
}
