#include "JetDatabaseWriter.h"

#include "AsciiCase.h"
#include "DataPageWriter.h"
#include "HeaderPage.h"
#include "PageStore.h"
#include "TableDefinition.h"
#include "TableLayout.h"
#include "UsageMap.h"
#include "ValueEncoder.h"
#include "WriteError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

namespace jet {

namespace {

constexpr std::uint32_t CatalogPage = 2;
constexpr char CatalogName[] = "MSysObjects";
constexpr int TableObject = 1;
constexpr std::int32_t SystemObjectFlags = static_cast<std::int32_t>(0x80000002u);

// Names in Access compare without regard to case.
void checkUnique(std::vector<std::string>& seen, const std::string& name, const std::string& what)
{
    const std::string key = ascii::lowered(name);
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
        throw WriteError("duplicate " + what + " '" + name + "'");
    seen.push_back(key);
}

// The rows of one table, encoded as they go into its data pages.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::size_t size() const = 0;
    virtual std::vector<StoredValue> values(std::size_t row) const = 0;
    virtual std::string place(std::size_t row) const = 0;
};

class UserRows : public RowSource {
public:
    explicit UserRows(const Table& table)
        : table_(table)
    {
    }
    std::size_t size() const override { return table_.rows.size(); }
    std::string place(std::size_t row) const override
    {
        return "table '" + table_.name + "', row " + std::to_string(row + 1);
    }
    std::vector<StoredValue> values(std::size_t row) const override
    {
        const Row& values = table_.rows[row];
        if (values.size() != table_.columns.size())
            throw WriteError(place(row) + ": " + std::to_string(values.size()) + " values for "
                          + std::to_string(table_.columns.size()) + " columns");
        std::vector<StoredValue> stored;
        stored.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            try {
                stored.push_back(encodeValue(table_.columns[i], values[i]));
            } catch (const std::runtime_error& failure) {
                throw WriteError(place(row) + ", column '" + table_.columns[i].name + "': " + failure.what());
            }
        }
        return stored;
    }

private:
    const Table& table_;
};

// MSysObjects: a row for itself and one for each table, with what libmdb and
// other readers look up there (LvProp, the properties, stays NULL).
struct CatalogEntry {
    std::uint32_t definitionPage;
    std::string name;
    std::int32_t flags;
};

const std::vector<Column>& catalogColumns()
{
    static const std::vector<Column> columns = {
        {"Id", ColumnType::Long, 0},
        {"Name", ColumnType::Text, 255},
        {"Type", ColumnType::Integer, 0},
        {"Flags", ColumnType::Long, 0},
    };
    return columns;
}

TableLayout catalogLayout()
{
    std::vector<ColumnSpec> specs;
    for (const Column& column : catalogColumns())
        specs.push_back(specOf(column));
    specs.push_back(ColumnSpec{"LvProp", JetType::LongBinary});
    return TableLayout(std::move(specs));
}

class CatalogRows : public RowSource {
public:
    explicit CatalogRows(const std::vector<CatalogEntry>& entries)
        : entries_(entries)
    {
    }
    std::size_t size() const override { return entries_.size(); }
    std::string place(std::size_t row) const override { return "catalog entry '" + entries_[row].name + "'"; }
    std::vector<StoredValue> values(std::size_t row) const override
    {
        const CatalogEntry& entry = entries_[row];
        const auto& columns = catalogColumns();
        return {encodeValue(columns[0], std::to_string(entry.definitionPage)),
                encodeValue(columns[1], entry.name),
                encodeValue(columns[2], std::to_string(TableObject)),
                encodeValue(columns[3], std::to_string(entry.flags)),
                StoredValue{}};
    }

private:
    const std::vector<CatalogEntry>& entries_;
};

// Writes a table's rows, its two usage maps and its definition.
void writeTable(PageStore& store, DataPageWriter& mapRows, const TableLayout& layout, const RowSource& rows,
                const std::vector<std::uint32_t>& definitionPages, bool isSystem)
{
    DataPageWriter data(store, definitionPages.front());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::vector<StoredValue> values = rows.values(row);
        std::vector<std::uint8_t> bytes;
        try {
            bytes = layout.encodeRow(values);
        } catch (const std::runtime_error& failure) {
            throw WriteError(rows.place(row) + ": " + failure.what());
        }
        data.add(bytes);
    }
    TableFacts facts;
    facts.isSystem = isSystem;
    facts.rowCount = static_cast<std::uint32_t>(rows.size());
    facts.ownedPagesMap = mapRows.add(usageMapRow(store, data.pages()));
    // Rows go in page by page, so only the last page has room for more.
    std::vector<std::uint32_t> withRoom;
    if (!data.pages().empty())
        withRoom.push_back(data.pages().back());
    facts.freeSpaceMap = mapRows.add(usageMapRow(store, withRoom));
    TableDefinition(layout, facts).writeTo(store, definitionPages);
}

TableLayout checkedLayout(const Table& table, std::vector<std::string>& tableNames)
{
    checkName(table.name);
    checkUnique(tableNames, table.name, "table");
    if (table.columns.empty())
        throw WriteError("table '" + table.name + "' has no columns");
    std::vector<std::string> columnNames;
    std::vector<ColumnSpec> specs;
    for (const Column& column : table.columns) {
        try {
            checkColumn(column);
            checkUnique(columnNames, column.name, "column");
        } catch (const std::runtime_error& failure) {
            throw WriteError("table '" + table.name + "': " + failure.what());
        }
        specs.push_back(specOf(column));
    }
    return TableLayout(std::move(specs));
}

double nowAsJetDate()
{
    using namespace std::chrono;
    const double secondsSince1970 = duration<double>(system_clock::now().time_since_epoch()).count();
    return secondsSince1970 / 86400.0 + 25569.0; // 1970-01-01 is day 25569
}

void saveAtomically(const std::filesystem::path& path, const PageStore& store)
{
    std::filesystem::path temporary = path;
    temporary += ".partial-" + std::to_string(std::random_device{}());
    const auto failed = [&](const std::string& what) {
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return WriteError("cannot " + what + " '" + path.string() + "': " + reason);
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw failed("create");
        for (const Page& page : store.pages())
            out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        out.flush();
        if (!out)
            throw failed("write");
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        errno = error.value();
        throw failed("replace");
    }
}

} // namespace

void writeJetDatabase(const std::filesystem::path& path, const std::vector<Table>& tables,
                      const std::optional<std::string>& password)
{
    std::vector<std::string> tableNames{ascii::lowered(CatalogName)};
    std::vector<TableLayout> layouts;
    for (const Table& table : tables)
        layouts.push_back(checkedLayout(table, tableNames));

    PageStore store;
    store.allocate(); // the header, written last
    // Page 1 holds the global usage map (Jet's list of free pages: none here)
    // and then every table's maps.
    DataPageWriter mapRows(store, 0);
    mapRows.add(usageMapRow(store, {}));
    store.allocate(); // MSysObjects' definition, always page 2

    std::vector<CatalogEntry> entries{{CatalogPage, CatalogName, SystemObjectFlags}};
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::vector<std::uint32_t> definitionPages(TableDefinition(layouts[i], {}).pageCount());
        for (std::uint32_t& page : definitionPages)
            page = store.allocate();
        writeTable(store, mapRows, layouts[i], UserRows(tables[i]), definitionPages, false);
        entries.push_back({definitionPages.front(), tables[i].name, 0});
    }
    writeTable(store, mapRows, catalogLayout(), CatalogRows(entries), {CatalogPage}, true);

    writeHeaderPage(store[0], password && !password->empty() ? password : std::nullopt, nowAsJetDate());
    saveAtomically(path, store);
}

} // namespace jet
