/*
 * Keeps a message as a pugixml tree and walks the rows of one table in it. Two pieces of state
 * steer the calls: the table found or created decides whether GetValue reads the current row or
 * the root, and the editing flag decides whether SetValue writes to that row or to the root.
 * AddNew sets the flag; Update, moving, clearing and loading drop it. Loading and selecting look
 * for a table at once, while Clear leaves a bare root without one.
 */
#include "MessageDocument.h"

#include "Failure.h"
#include "NumericConversion.h"
#include "XmlText.h"

#include <pugixml.hpp>

#include <algorithm>

namespace {

constexpr const char* RootName = "KovMSG";
constexpr const char* RowName = "Row";
constexpr const char* AnonymousTable = "Rows";

// Without parse_eol, CR LF inside values survives a round trip (the device's
// preset block depends on it); a value of blanks only is kept as well.
constexpr unsigned ParseOptions =
    (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;

// Bytes from 0x80 up pass, so names with UTF-8 letters are taken; which letters they encode is not
// checked.
bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A value or attribute name becomes markup, so only XML names are taken.
void requireXmlName(const std::string& name, const char* what)
{
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name.front()))
        || !std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); }))
        throw Failure(std::string("\"") + name + "\" is not a valid " + what + " name");
}

// Writes to the first child of that name, so setting a value again replaces it in its old place.
// All former content goes, nested elements included. An empty value leaves an empty element, which
// GetValue reads as "" instead of failing for a missing name.
void setChildText(pugi::xml_node parent, const std::string& name, const std::string& value)
{
    pugi::xml_node child = parent.child(name.c_str());
    if (!child)
        child = parent.append_child(name.c_str());
    else
        while (child.first_child())
            child.remove_child(child.first_child());
    if (!value.empty())
        child.append_child(pugi::node_pcdata).set_value(value.c_str());
}

// A value's text: all its character data, also when a comment or a second
// CDATA section splits it (pugixml's text() reads only the first piece).
std::string textOf(pugi::xml_node node)
{
    const auto isText = [](pugi::xml_node child) {
        return child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata;
    };
    // Nearly every value is a single piece.
    const pugi::xml_node first = node.first_child();
    if (!first)
        return {};
    if (!first.next_sibling())
        return isText(first) ? first.value() : "";
    std::string text;
    for (pugi::xml_node child : node.children())
        if (isText(child))
            text += child.value();
    return text;
}

// Turns the parser's byte offset into a line and a column, both counted from 1. For "a\nbc" and
// offset 3, one line feed lies before it, so the line is 2; that line feed is at 1, so the column
// is 3 - 1 = 2. Columns count bytes, not characters.
std::string parseFailure(const std::string& xml, const pugi::xml_parse_result& result)
{
    std::string description = std::string("Not well-formed XML: ") + result.description();
    if (result.status == pugi::status_no_document_element)
        return description;
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    const auto end = xml.begin() + static_cast<std::ptrdiff_t>(std::min(offset, xml.size()));
    const auto line = std::count(xml.begin(), end, '\n') + 1;
    const auto lineStart = xml.rfind('\n', offset == 0 ? 0 : offset - 1);
    const auto column = lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
    return description + " at offset " + std::to_string(offset) + " (line " + std::to_string(line)
        + ", column " + std::to_string(column) + ")";
}

} // namespace

// table and currentRow are handles into doc and own nothing, so whatever resets doc must also call
// forgetRows or resetRows, or they would point at freed nodes. editing is true only while
// currentRow is the row AddNew appended.
struct MessageDocument::Impl {
    pugi::xml_document doc;
    pugi::xml_node table; // the table whose rows are navigated, if any
    pugi::xml_node currentRow;
    bool editing = false;

    // A null handle when the document is empty, as after loading an empty text; callers test for
    // it.
    pugi::xml_node root() const { return doc.document_element(); }

    pugi::xml_node ensureRoot()
    {
        pugi::xml_node r = root();
        return r ? r : doc.append_child(RootName);
    }

    // The table whose rows are navigated: the root itself when the document
    // was selected at a table, else the first child table of the root.
    pugi::xml_node findTable() const
    {
        const pugi::xml_node r = root();
        if (!r || r.child(RowName))
            return r;
        for (pugi::xml_node child : r.children())
            if (child.type() == pugi::node_element && child.child(RowName))
                return child;
        return {};
    }

    // Leaves currentRow null when no table has rows. A row being filled stays in the tree; only
    // the editing state ends.
    void resetRows()
    {
        editing = false;
        table = findTable();
        currentRow = table ? table.child(RowName) : pugi::xml_node();
    }

    void forgetRows()
    {
        table = {};
        currentRow = {};
        editing = false;
    }

    std::string print(std::string prefix) const { return printXml(root(), std::move(prefix)); }
};

MessageDocument::MessageDocument() : impl_(std::make_unique<Impl>())
{
    Clear();
}

MessageDocument::~MessageDocument() = default;
MessageDocument::MessageDocument(MessageDocument&&) noexcept = default;
MessageDocument& MessageDocument::operator=(MessageDocument&&) noexcept = default;

// Unlike loading an empty text, this leaves a root element, so attributes can be set on it right
// away.
void MessageDocument::Clear()
{
    impl_->doc.reset();
    impl_->doc.append_child(RootName);
    impl_->forgetRows();
}

void MessageDocument::MoveNext()
{
    if (!impl_->currentRow)
        throw Failure("No current row: the last row has been passed or there are no rows");
    // Past the last row this becomes null: the call that steps off the end succeeds, and the next
    // MoveNext or GetValue throws.
    impl_->currentRow = impl_->currentRow.next_sibling(RowName);
    impl_->editing = false;
}

void MessageDocument::MoveFirst()
{
    impl_->resetRows();
}

// Appends after the last row of the navigated table, wherever the current row stands. Without such
// a table, a new one is created under the root, and GetValue reads from rows from then on.
void MessageDocument::AddNew()
{
    if (!impl_->table)
        impl_->table = impl_->ensureRoot().append_child(AnonymousTable);
    impl_->currentRow = impl_->table.append_child(RowName);
    impl_->editing = true;
}

// SetValue has already written the fields into the tree, so this only ends the editing. The row
// stays current for GetValue, but a further SetValue goes to the root.
void MessageDocument::Update()
{
    if (!impl_->currentRow)
        throw Failure("No current row to update");
    impl_->editing = false;
}

void MessageDocument::SetValue(const std::string& name, const std::string& value, int)
{
    requireXmlName(name, "value");
    setChildText(impl_->editing ? impl_->currentRow : impl_->ensureRoot(), name, value);
}

// Once there is a table, only the current row is searched, so named values beside the table in the
// root cannot be reached this way; ListValues still gives them.
std::string MessageDocument::GetValue(const std::string& name) const
{
    if (impl_->table) {
        if (!impl_->currentRow)
            throw Failure("No current row to read \"" + name + "\" from: the last row has been passed");
        const pugi::xml_node field = impl_->currentRow.child(name.c_str());
        if (!field)
            throw Failure("The current row has no field \"" + name + "\"");
        return textOf(field);
    }
    const pugi::xml_node root = impl_->root();
    const pugi::xml_node value = root ? root.child(name.c_str()) : pugi::xml_node();
    if (!value)
        throw Failure("The message has no value \"" + name + "\"");
    return textOf(value);
}

// Rounds and fails as toInt16 does: a value "2.5" gives 2, "40000" throws Overflow.
std::int16_t MessageDocument::GetIntValue(const std::string& name) const
{
    return toInt16(GetValue(name));
}

// A missing element and a missing attribute both give "", because pugixml's null attribute has an
// empty value; the caller cannot tell them from an attribute that is empty.
std::string MessageDocument::GetAttribute(const std::string& path, const std::string& name) const
{
    const pugi::xml_node node = impl_->doc.first_element_by_path(path.c_str());
    return node ? node.attribute(name.c_str()).value() : "";
}

// The element is copied and becomes the root of a document of its own, so changes to the part do
// not reach this one. When it holds rows directly, it is itself the table and its first row is
// current.
MessageDocument MessageDocument::SelectDocument(const std::string& path) const
{
    const pugi::xml_node node = impl_->doc.first_element_by_path(path.c_str());
    if (!node || node.type() != pugi::node_element)
        throw Failure("The message has no element at \"" + path + "\"");
    MessageDocument part;
    part.impl_->doc.reset();
    part.impl_->doc.append_copy(node);
    part.impl_->resetRows();
    return part;
}

std::string MessageDocument::GetMessageText() const
{
    return impl_->print({});
}

void MessageDocument::LoadXml(const std::string& xml)
{
    impl_->doc.reset();
    // Done before parsing, so a load that throws leaves no handles into the old tree.
    impl_->forgetRows();
    // An empty reply loads as an empty document: every attribute reads empty.
    if (xml.empty())
        return;
    const pugi::xml_parse_result result =
        impl_->doc.load_buffer(xml.data(), xml.size(), ParseOptions, pugi::encoding_utf8);
    if (!result)
        throw Failure(parseFailure(xml, result));
    // pugixml tolerates a second root element or text beside the root.
    if (impl_->root().next_sibling() || impl_->root().previous_sibling()) {
        impl_->doc.reset();
        throw Failure("Not well-formed XML: content outside the root element");
    }
    impl_->resetRows();
}

// Differs from GetMessageText by the XML declaration in front, and gives an empty string when
// there is no root.
std::string MessageDocument::GetXml() const
{
    return impl_->root() ? impl_->print(XmlDeclaration) : std::string();
}

void MessageDocument::SetXml(const std::string& xml)
{
    LoadXml(xml);
}

// Counts the rows directly under the root when table is the root's own name, else those of its
// first child of that name. An unknown table counts 0, since a null node has no children. Neither
// the current row nor editing changes.
std::int32_t MessageDocument::GetRecordCount(const std::string& table) const
{
    const pugi::xml_node root = impl_->root();
    if (!root)
        return 0;
    const pugi::xml_node node = table == root.name() ? root : root.child(table.c_str());
    const auto rows = node.children(RowName);
    return static_cast<std::int32_t>(std::distance(rows.begin(), rows.end()));
}

void MessageDocument::SetAttribute(const std::string& element, const std::string& name,
                                   const std::string& value, int)
{
    requireXmlName(name, "attribute");
    pugi::xml_node node = impl_->doc.first_element_by_path(element.c_str());
    // Only a document without a root gets a new element here. It becomes the root, so it must be a
    // plain name; a path such as "a/b" is refused.
    if (!node && !impl_->root()) {
        requireXmlName(element, "element");
        node = impl_->doc.append_child(element.c_str());
    }
    if (!node)
        throw Failure("The message has no element \"" + element + "\"");
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute)
        attribute = node.append_attribute(name.c_str());
    attribute.set_value(value.c_str());
}

// A table under the root is listed too, but with its direct character data only: the texts of its
// rows are not gathered.
std::vector<MessageDocument::NamedText> MessageDocument::ListValues() const
{
    std::vector<NamedText> values;
    if (const pugi::xml_node root = impl_->root())
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element)
                values.emplace_back(child.name(), textOf(child));
    return values;
}

std::vector<MessageDocument::NamedText> MessageDocument::ListAttributes() const
{
    std::vector<NamedText> attributes;
    if (const pugi::xml_node root = impl_->root())
        for (pugi::xml_attribute attribute : root.attributes())
            attributes.emplace_back(attribute.name(), attribute.value());
    return attributes;
}
