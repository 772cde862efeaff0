// Tables the writer refuses: a clear description naming the place, and no file.
#include "JetDatabaseWriter.h"
#include "ReadBack.h"
#include "WriteError.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using jet::ColumnType;
using jet::Table;

// One refused input with the complete text of its error. The message is compared as a whole, so a
// change of wording in the writer has to be repeated here.
struct BadInput {
    std::string name;
    std::vector<Table> tables;
    std::string message;
};

// Wraps one value as the single row of table T, which is why the expected messages below begin
// with table 'T', row 1.
Table oneColumn(jet::Column column, jet::Value value)
{
    return Table{"T", {std::move(column)}, {{std::move(value)}}};
}

// The count is of repetitions and not of bytes: "Ж" repeated 255 times is 510 bytes long. Zero
// times gives an empty string.
std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Each value is allowed by itself, 255 characters in a Text(255), so nothing but the sum is too
// large. Ten texts of 510 bytes make 5100 of the 5128 bytes in the expected message; the other 28
// are what the row needs besides its text.
Table oversizedRow()
{
    // The inner braces create one empty row, which the loop relies on when it appends to rows[0].
    Table table{"Big", {}, {{}}};
    for (int c = 0; c < 10; ++c) {
        table.columns.push_back({"C" + std::to_string(c), ColumnType::Text, 255});
        table.rows[0].push_back(repeated("Ж", 255));
    }
    return table;
}

// The parameterised tests are registered under Tables/WriterError, so the plain test at the end
// can use the suite name WriterError without sharing this fixture class.
class WriterError : public testing::TestWithParam<BadInput> {};

TEST_P(WriterError, IsDescribedAndLeavesNoFile)
{
    const auto file = scratchFolder() / "mdbwrite-error.mdb";
    // A file left by an earlier case would make the final check fail although the writer had
    // created nothing.
    std::filesystem::remove(file);
    try {
        jet::writeJetDatabase(file, GetParam().tables);
        // Ends the test here when the writer accepts the input. An exception of another type is
        // not caught below and is reported by GoogleTest as a failure.
        FAIL() << "no failure";
    } catch (const WriteError& failure) {
        EXPECT_EQ(std::string(failure.what()), GetParam().message);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Many values lie one step past a limit: 2147483648, -32769, a name of 65 characters.
// 922337203685477.5808 is refused although its negative is the lowest valid Currency. "Ärger!" is
// 7 bytes but counts as 6 characters. Names are compared without regard to case, so KEY repeats
// Key, and msysobjects collides with the catalog table that each database has. The byte C3
// announces a two-byte character, which the bracket after it cannot complete.
INSTANTIATE_TEST_SUITE_P(
    Tables, WriterError,
    testing::Values(
        BadInput{"TextTooLong", {oneColumn({"Name", ColumnType::Text, 5}, "Ärger!")},
                 "table 'T', row 1, column 'Name': text of 6 characters is longer than Text(5)"},
        BadInput{"LongOutOfRange", {oneColumn({"N", ColumnType::Long}, "2147483648")},
                 "table 'T', row 1, column 'N': '2147483648' is outside the range of Long "
                 "(-2147483648 to 2147483647)"},
        BadInput{"IntegerOutOfRange", {oneColumn({"N", ColumnType::Integer}, "-32769")},
                 "table 'T', row 1, column 'N': '-32769' is outside the range of Integer (-32768 to 32767)"},
        BadInput{"FractionInLong", {oneColumn({"N", ColumnType::Long}, "1.5")},
                 "table 'T', row 1, column 'N': '1.5' is not a whole number"},
        BadInput{"NotADouble", {oneColumn({"D", ColumnType::Double}, "1,5")},
                 "table 'T', row 1, column 'D': '1,5' is not a number"},
        BadInput{"SingleOutOfRange", {oneColumn({"S", ColumnType::Single}, "3.5e38")},
                 "table 'T', row 1, column 'S': '3.5e38' is outside the range of Single"},
        BadInput{"CurrencyOutOfRange", {oneColumn({"C", ColumnType::Currency}, "922337203685477.5808")},
                 "table 'T', row 1, column 'C': '922337203685477.5808' is outside the range of Currency "
                 "(-922337203685477.5808 to 922337203685477.5807)"},
        BadInput{"CurrencyFifthDecimal", {oneColumn({"C", ColumnType::Currency}, "0.00001")},
                 "table 'T', row 1, column 'C': '0.00001' has more than 4 decimals"},
        BadInput{"NoSuchDay", {oneColumn({"When", ColumnType::DateTime}, "2023-02-29")},
                 "table 'T', row 1, column 'When': '2023-02-29' is no date between 100-01-01 and 9999-12-31"},
        BadInput{"NotADate", {oneColumn({"When", ColumnType::DateTime}, "29.02.2024")},
                 "table 'T', row 1, column 'When': '29.02.2024' is not a date (YYYY-MM-DD, "
                 "YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS)"},
        BadInput{"NullBoolean", {oneColumn({"On", ColumnType::Boolean}, std::nullopt)},
                 "table 'T', row 1, column 'On': a Boolean cannot be NULL (give true or false)"},
        BadInput{"ByteOrderMark", {oneColumn({"S", ColumnType::Text, 5}, "\xEF\xBB\xBFx")},
                 "table 'T', row 1, column 'S': text must not start with U+FEFF (byte order mark)"},
        BadInput{"InvalidUtf8", {oneColumn({"S", ColumnType::Text, 5}, "\xC3(")},
                 "table 'T', row 1, column 'S': text is not valid UTF-8"},
        BadInput{"WrongValueCount",
                 {Table{"T", {{"A", ColumnType::Long}, {"B", ColumnType::Long}}, {{"1", "2"}, {"1"}}}},
                 "table 'T', row 2: 1 values for 2 columns"},
        BadInput{"DuplicateColumn",
                 {Table{"T", {{"Key", ColumnType::Long}, {"KEY", ColumnType::Long}}, {}}},
                 "table 'T': duplicate column 'KEY'"},
        BadInput{"DuplicateTable",
                 {oneColumn({"A", ColumnType::Long}, "1"), oneColumn({"A", ColumnType::Long}, "2")},
                 "duplicate table 'T'"},
        BadInput{"CatalogName", {Table{"msysobjects", {{"A", ColumnType::Long}}, {}}},
                 "duplicate table 'msysobjects'"},
        BadInput{"TextLengthZero", {Table{"T", {{"A", ColumnType::Text, 0}}, {}}},
                 "table 'T': column 'A': Text length must be 1 to 255, not 0"},
        BadInput{"TextLength256", {Table{"T", {{"A", ColumnType::Text, 256}}, {}}},
                 "table 'T': column 'A': Text length must be 1 to 255, not 256"},
        BadInput{"NameTooLong", {Table{repeated("n", 65), {{"A", ColumnType::Long}}, {}}},
                 "the name '" + repeated("n", 65) + "' is longer than 64 characters"},
        BadInput{"NoColumns", {Table{"T", {}, {}}}, "table 'T' has no columns"},
        BadInput{"RowLargerThanAPage", {oversizedRow()},
                 "table 'Big', row 1: the row takes 5128 bytes, more than the 4060 a row may take"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// A failed write must leave an existing database alone, so the check is on the old contents and
// not just on the file being there.
TEST(WriterError, ExistingFileStaysAsItWas)
{
    const auto file = scratchFolder() / "mdbwrite-kept.mdb";
    std::ofstream(file) << "earlier contents";
    EXPECT_THROW(jet::writeJetDatabase(file, {oneColumn({"N", ColumnType::Long}, "x")}), WriteError);
    std::ifstream in(file);
    std::string contents;
    // The old contents have no line break, so this reads to the end of the file if nothing has
    // changed, and text appended on the same line would show up.
    std::getline(in, contents);
    EXPECT_EQ(contents, "earlier contents");
    // Looks for a leftover of the unfinished output beside the target. The search is for a part of
    // the path, so a name with something more after .partial is found too, while the kept file
    // itself does not match.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().string().find("mdbwrite-kept.mdb.partial"), std::string::npos) << entry.path();
    std::filesystem::remove(file);
}

} // namespace
