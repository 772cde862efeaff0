// Databases written by the library, read back completely by libmdb and by
// mdb-reader and compared value by value with what was written.
#include "FormatError.h"
#include "HeaderPage.h"
#include "JetDatabaseWriter.h"
#include "ReadBack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using jet::Column;
using jet::ColumnType;
using jet::Table;

// Picks the expectations that differ between the two readers in expectedValue: what an empty text
// comes back as, and how many digits a Double has.
enum class Reader { Libmdb, MdbReader };

// Spells a column type the way ReadTable does. The length is part of a Text type, so a column
// written as Text(50) and read as Text(255) counts as a mismatch.
std::string typeText(const Column& column)
{
    switch (column.type) {
    case ColumnType::Text: return "Text(" + std::to_string(column.textLength) + ")";
    case ColumnType::Long: return "Long";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Boolean: return "Boolean";
    case ColumnType::DateTime: return "DateTime";
    }
    // Reached just for an enum value without a case above. No reader reports such a type, so the
    // comparison fails instead of passing by accident.
    return "?";
}

// Both readers print a Currency with its four decimals.
std::string withFourDecimals(const std::string& amount)
{
    const std::size_t point = amount.find('.');
    if (point == std::string::npos)
        return amount + ".0000";
    // Pads with the missing zeros: "12.5" has size 4 and its point at 1, so one decimal is there
    // and three are added, giving "12.5000". The amount may have four decimals at most; with five
    // the unsigned subtraction would wrap round to a huge count.
    return amount + std::string(4 - (amount.size() - point - 1), '0');
}

// What a reader should return for a written value.
std::optional<std::string> expectedValue(const Column& column, const jet::Value& value, Reader reader)
{
    if (!value)
        return column.type == ColumnType::Boolean ? std::optional<std::string>("false") : std::nullopt;
    const std::string& text = *value;
    switch (column.type) {
    case ColumnType::Text:
        // An empty text and NULL are the same to libmdb, so the expectation gives way here;
        // mdb-reader must still tell them apart.
        if (text.empty() && reader == Reader::Libmdb)
            return std::nullopt;
        return text;
    case ColumnType::Long:
    case ColumnType::Integer:
        // Going through a number drops differences of spelling, such as a leading plus or leading
        // zeros, that a stored integer cannot keep.
        return std::to_string(std::stoll(text));
    case ColumnType::Single:
        // The written text is rounded to a float first: "16777217" needs 25 bits and a float has
        // 24, so the expected value is that of 16777216.
        return formatSingle(toSingle(text));
    case ColumnType::Double:
        // Seventeen significant digits tell any two doubles apart and sixteen do not, so the
        // mdb-reader comparison is the stricter one.
        return formatDouble(std::stod(text), reader == Reader::Libmdb ? 16 : 17);
    case ColumnType::Currency:
        return withFourDecimals(text);
    case ColumnType::Boolean:
        // Accepts the three spellings of true that the test tables use; every other text, such as
        // "0" or "no", is expected as false.
        return text == "true" || text == "1" || text == "yes" ? "true" : "false";
    case ColumnType::DateTime: {
        std::string full = text;
        // The tests on the length bring the three accepted forms to the one a reader returns. Ten
        // characters are a date alone, and index 10 is then the string's terminator, which must
        // not be overwritten; hence the check before the separator is set.
        if (full.size() > 10)
            full[10] = ' ';
        // "1900-01-01" has 10 characters and gains midnight; "2099-12-31 12:30" has 16 and gains
        // its seconds; a text of 19 is complete already.
        if (full.size() == 10)
            full += " 00:00:00";
        else if (full.size() == 16)
            full += ":00";
        return full;
    }
    }
    return std::nullopt;
}

// Compares by position, so tables, columns and rows must come back in the order they were written.
// The ASSERT macros leave just this function, so the calling test goes on to the next reader after
// a failure here.
void expectSameTables(const std::vector<Table>& written, const ReadDatabase& read, Reader reader)
{
    // Each size is asserted before the loop that indexes by it; a plain EXPECT would let the loop
    // run past the end of the shorter vector.
    ASSERT_EQ(read.tables.size(), written.size());
    for (std::size_t t = 0; t < written.size(); ++t) {
        const Table& table = written[t];
        const ReadTable& got = read.tables[t];
        SCOPED_TRACE("table " + table.name);
        EXPECT_EQ(got.name, table.name);
        ASSERT_EQ(got.columns.size(), table.columns.size());
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            EXPECT_EQ(got.columns[c].first, table.columns[c].name);
            EXPECT_EQ(got.columns[c].second, typeText(table.columns[c]));
        }
        ASSERT_EQ(got.rows.size(), table.rows.size());
        // Limits the output for a table that is wrong throughout: 10000 rows could otherwise
        // report tens of thousands of failures. The count is tested between rows, so the row that
        // reaches five is still compared to its end.
        int mismatches = 0;
        for (std::size_t r = 0; r < table.rows.size() && mismatches < 5; ++r) {
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                const auto expected = expectedValue(table.columns[c], table.rows[r][c], reader);
                // Both sides are optionals, so NULL and an empty text are unequal. In the message
                // NULL appears as a word, and rows are counted from 1 as in the writer's own error
                // messages.
                if (got.rows[r][c] != expected) {
                    ADD_FAILURE() << "row " << r + 1 << ", column " << table.columns[c].name << ": read "
                                  << got.rows[r][c].value_or("NULL") << ", wrote " << expected.value_or("NULL");
                    ++mismatches;
                }
            }
        }
    }
}

// Covers the limits of the column types. The fourth row is NULL throughout except for its Boolean,
// which the writer does not accept as NULL. The Boolean column goes through true, false, 1, 0, yes
// and no, and the dates come with seconds, with minutes and without a time.
Table everyType()
{
    // 255 characters that do not fit a byte: the longest uncompressed text.
    std::string wide;
    // The length of a Text column counts characters: this string is 510 bytes of UTF-8 and still
    // has to fit Text(255).
    for (int i = 0; i < 255; ++i)
        wide += "Ā";
    Table table{"Devices",
                {{"Name", ColumnType::Text, 255},
                 {"Port", ColumnType::Long},
                 {"Channel", ColumnType::Integer},
                 {"Gain", ColumnType::Double},
                 {"Level", ColumnType::Single},
                 {"Price", ColumnType::Currency},
                 {"Enabled", ColumnType::Boolean},
                 {"Installed", ColumnType::DateTime},
                 {"Note", ColumnType::Text, 20}},
                {}};
    // Single: the largest float, the smallest subnormal, a whole number that
    // rounds to its even neighbour. Currency: both ends of its range.
    table.rows = {
        {"Front Gate", "80", "1", "0.1", "1.1", "12.5", "true", "2024-02-29 23:59:58", "plain"},
        {"Ünïcödé Ωμέγα 日本語 Āā", "-2147483648", "-32768", "-2.5e-300", "-3.4028235e38", "-922337203685477.5808",
         "false", "1900-01-01", "Ā"},
        {std::string(255, 'x'), "2147483647", "32767", "1e308", "1e-45", "922337203685477.5807", "1",
         "2099-12-31 12:30", ""},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "0", std::nullopt,
         std::nullopt},
        {"", "0", "0", "0.30000000000000004", "0.1", "0", "yes", "1999-07-04 00:00:01", "ab"},
        {wide, "7", "7", "7", "16777217", "-0.0001", "no", "2000-01-01", std::nullopt},
    };
    return table;
}

// Makes rows from their index alone, so a failure can be repeated. The product in DeviceKey is
// computed as int and stays in range up to i = 271181, far above the 10000 rows used here.
Table generated(const std::string& name, int rowCount)
{
    Table table{name,
                {{"NodeKey", ColumnType::Text, 50},
                 {"DeviceKey", ColumnType::Long},
                 {"Ratio", ColumnType::Double},
                 {"Active", ColumnType::Boolean},
                 {"Seen", ColumnType::DateTime},
                 {"Slot", ColumnType::Integer}},
                {}};
    for (int i = 0; i < rowCount; ++i) {
        // Days run from 01 to 28: i = 0 gives "01", i = 27 gives "28" and i = 28 starts over, so
        // the date exists in any month.
        const std::string day = (i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1);
        // Every third key ends in a non-ASCII character, so plain and accented texts alternate
        // within a page. Every seventh Slot is NULL, and the remainder by 30000 keeps the others
        // below the Integer limit of 32767.
        table.rows.push_back({"A" + std::to_string(i) + "!B1!C" + std::to_string(i % 7) + (i % 3 ? "" : "!é"),
                              std::to_string(i * 7919 - 5000000), std::to_string(i / 3.0),
                              i % 2 ? "true" : "false", "2020-03-" + day + " 12:00:00",
                              i % 7 == 0 ? std::nullopt : jet::Value(std::to_string(i % 30000))});
    }
    return table;
}

// Rows of 510-byte text make a table of several hundred pages, more than an
// inline usage map reaches.
Table wideRows(int rowCount)
{
    std::string wide;
    for (int i = 0; i < 255; ++i)
        wide += "Ж";
    Table table{"Wide", {{"Key", ColumnType::Long}, {"Text", ColumnType::Text, 255}}, {}};
    // The text is the same in each row, so the Key is what reveals a row that is lost or out of
    // order. With 3500 rows the text alone comes to 1,785,000 bytes.
    for (int i = 0; i < rowCount; ++i)
        table.rows.push_back({std::to_string(i), wide});
    return table;
}

// 200 columns: the definition runs over two pages.
Table manyColumns()
{
    Table table{"ManyColumns", {}, {}};
    for (int c = 0; c < 200; ++c)
        table.columns.push_back({"Column number " + std::to_string(c), ColumnType::Long});
    for (int r = 0; r < 20; ++r) {
        jet::Row row;
        // NULLs lie on diagonals, at columns 0, 11, 22 of row 0 and 10, 21, 32 of row 1, so each
        // row has another NULL pattern than the one before. A value tells its place: 3005 is row
        // 3, column 5.
        for (int c = 0; c < 200; ++c)
            row.push_back((r + c) % 11 ? jet::Value(std::to_string(r * 1000 + c)) : std::nullopt);
        table.rows.push_back(row);
    }
    return table;
}

// One database to write. The tables come from a function, so they are built when the test runs and
// not when it is registered. The name becomes part of both the test name and the file name, so it
// must be unique and made of letters, digits or underscores.
struct Scenario {
    std::string name;
    std::function<std::vector<Table>()> tables;
    std::optional<std::string> password;
};

class RoundTrip : public testing::TestWithParam<Scenario> {
protected:
    // GetParam may be used in a member initializer because GoogleTest sets the parameter before it
    // constructs the fixture.
    std::filesystem::path file = scratchFolder()
        / ("mdbwrite-" + GetParam().name + ".mdb");
    // Runs after a failed assertion too, and removing a file that was not created is no error.
    void TearDown() override { std::filesystem::remove(file); }
};

// Writes the file once and keeps the same tables as the expectation for both readers. The password
// comes back by two routes, from mdb-reader and from the library's own header reader; libmdb is
// given none and must read the tables all the same.
TEST_P(RoundTrip, BothReadersReadBackEveryValue)
{
    const std::vector<Table> tables = GetParam().tables();
    jet::writeJetDatabase(file, tables, GetParam().password);

    {
        SCOPED_TRACE("libmdb");
        expectSameTables(tables, readWithLibmdb(file), Reader::Libmdb);
    }
    {
        SCOPED_TRACE("mdb-reader");
        const ReadDatabase read = readWithMdbReader(file, GetParam().password);
        EXPECT_EQ(read.password, GetParam().password);
        expectSameTables(tables, read, Reader::MdbReader);
    }
    EXPECT_EQ(jet::readHeaderFile(file).header.password, GetParam().password);
}

// Besides the sizes and the password, the cases cover neighbours: a table without rows after
// filled ones, and a small table behind one of several hundred pages, which has to be found
// intact.
INSTANTIATE_TEST_SUITE_P(
    Databases, RoundTrip,
    testing::Values(
        Scenario{"SeveralTablesEveryType",
                 [] {
                     return std::vector<Table>{
                         everyType(),
                         {"Sites", {{"Site", ColumnType::Text, 10}, {"Id", ColumnType::Long}}, {{"Nord", "1"}}},
                         {"Empty", {{"Nothing", ColumnType::Double}}, {}}};
                 },
                 std::nullopt},
        Scenario{"ThreeRows", [] { return std::vector<Table>{generated("Three", 3)}; }, std::nullopt},
        Scenario{"TenThousandRows", [] { return std::vector<Table>{generated("Big", 10000)}; }, std::nullopt},
        Scenario{"ReferenceUsageMap", [] { return std::vector<Table>{wideRows(3500), generated("After", 5)}; },
                 std::nullopt},
        Scenario{"DefinitionOverTwoPages", [] { return std::vector<Table>{manyColumns()}; }, std::nullopt},
        Scenario{"Password", [] { return std::vector<Table>{generated("Locked", 40)}; },
                 std::string("Gäte Kéy 門 12345678")}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// The limit is 20 characters: the first password has exactly 20, the refused one 21. An empty
// password means none and reads back as nullopt.
TEST(JetPassword, LongestPasswordReadsBackAndLongerIsRefused)
{
    const auto file = scratchFolder() / "mdbwrite-password.mdb";
    const std::vector<Table> tables{generated("T", 1)};
    jet::writeJetDatabase(file, tables, std::string("abcdefghijklmnopqrsT"));
    EXPECT_EQ(jet::readHeaderFile(file).header.password, "abcdefghijklmnopqrsT");
    // Writes over the protected file, so this also shows that a new database replaces the old
    // header together with its password.
    jet::writeJetDatabase(file, tables, std::string());
    EXPECT_EQ(jet::readHeaderFile(file).header.password, std::nullopt);
    EXPECT_THROW(jet::writeJetDatabase(file, tables, std::string("abcdefghijklmnopqrstu")), jet::FormatError);
    std::filesystem::remove(file);
}

TEST(JetPassword, FileThatIsNoJetDatabaseIsRefused)
{
    const auto file = scratchFolder() / "mdbwrite-not-access.mdb";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the header is read. 5000 bytes are more than a 4096-byte page, so the file does have a full
    // first page.
    std::ofstream(file) << std::string(5000, 'x');
    EXPECT_THROW(jet::readHeaderFile(file), jet::FormatError);
    // A file that cannot be opened is reported with the same exception type as one with the wrong
    // contents.
    EXPECT_THROW(jet::readHeaderFile(file.string() + ".missing"), jet::FormatError);
    std::filesystem::remove(file);
}

} // namespace
