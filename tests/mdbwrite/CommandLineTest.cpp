// The mdbwrite tool: CSV conventions, error reports naming file, line and
// column, and no output file after a fault.
#include "HeaderPage.h"
#include "ReadBack.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class CommandLine : public testing::Test {
protected:
    std::filesystem::path dir = scratchFolder() / "mdbwrite-cli";
    std::filesystem::path output = dir / "out.mdb";

    void SetUp() override
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string csv(const std::string& name, const std::string& contents)
    {
        const auto file = dir / name;
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }
    CommandResult mdbwrite(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), MDBWRITE_EXE);
        return runCommand(arguments);
    }
};

TEST_F(CommandLine, WritesTablesFollowingTheCsvConventions)
{
    // BOM, CRLF, quoted commas, quotes and line breaks; "" is empty text, nothing is NULL.
    const std::string nodes = csv("nodes.csv", "\xEF\xBB\xBFNodeKey:Text(50), Port : long ,Note:TEXT(20)\r\n"
                                               "A3!B1!C1!D1,80,\"a, \"\"b\"\"\nc\"\r\n"
                                               "\r\n"
                                               "A3!B1!C2!D1,,\"\"\r\n"
                                               "A3!B1!C3!D1,8080,\r\n");
    const std::string flags = csv("flags.csv", "On:Boolean,When:DateTime,Level:single,Price:CURRENCY\n"
                                               "true,2024-05-06T07:08,1.1,-12.5\n");
    const auto result = mdbwrite({"--table", "tblNode=" + nodes, "--table=tblFlag=" + flags, output.string()});
    ASSERT_EQ(result.status, 0) << result.err;

    const ReadDatabase read = readWithMdbReader(output);
    ASSERT_EQ(read.tables.size(), 2u);
    const ReadTable& node = read.tables[0];
    EXPECT_EQ(node.name, "tblNode");
    const std::vector<std::pair<std::string, std::string>> columns{
        {"NodeKey", "Text(50)"}, {"Port", "Long"}, {"Note", "Text(20)"}};
    EXPECT_EQ(node.columns, columns);
    using Row = std::vector<std::optional<std::string>>;
    const std::vector<Row> rows{{"A3!B1!C1!D1", "80", "a, \"b\"\nc"},
                                {"A3!B1!C2!D1", std::nullopt, ""},
                                {"A3!B1!C3!D1", "8080", std::nullopt}};
    EXPECT_EQ(node.rows, rows);
    EXPECT_EQ(read.tables[1].rows, (std::vector<Row>{{"true", "2024-05-06 07:08:00", "1.1", "-12.5000"}}));
    EXPECT_EQ(read.password, std::nullopt);
}

TEST_F(CommandLine, PasswordFromOptionOrFile)
{
    const std::string table = csv("t.csv", "A:Long\n1\n");
    ASSERT_EQ(mdbwrite({"--password", "s3cret", "--table", "T=" + table, output.string()}).status, 0);
    EXPECT_EQ(readWithMdbReader(output, "s3cret").password, "s3cret");
    const std::string passwordFile = csv("password.txt", "fröm file\r\nsecond line\n");
    ASSERT_EQ(mdbwrite({"--password-file", passwordFile, "--table", "T=" + table, output.string()}).status, 0);
    EXPECT_EQ(readWithMdbReader(output).password, "fröm file");
}

TEST_F(CommandLine, HelpDescribesTheUsage)
{
    const auto result = mdbwrite({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--table NAME=FILE.csv"), std::string::npos);
    EXPECT_NE(result.out.find("\"\" (two quotes) is an empty text"), std::string::npos);
}

struct BadCsv {
    std::string name;
    std::string contents;
    std::string message; // after "<file>, "
};

class CommandLineError : public CommandLine, public testing::WithParamInterface<BadCsv> {};

TEST_P(CommandLineError, NamesFileLineAndColumnAndWritesNothing)
{
    const std::string good = csv("good.csv", "A:Long\n1\n");
    const std::string bad = csv("bad.csv", GetParam().contents);
    const auto result = mdbwrite({"--table", "Good=" + good, "--table", "Bad=" + bad, output.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "mdbwrite: " + bad + ", " + GetParam().message + "\n");
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "only the two CSV files";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineError,
    testing::Values(
        BadCsv{"UnknownType", "A:Long,B:Money\n",
               "line 1, column 2: unknown type 'Money' (types: Text(n), Long, Integer, Single, Double, Currency, "
               "Boolean, DateTime)"},
        BadCsv{"MissingType", "A:Long,B\n", "line 1, column 2: 'B' names no type; write Name:Type with a type of "
                                            "Text(n), Long, Integer, Single, Double, Currency, Boolean, DateTime"},
        BadCsv{"TextWithoutLength", "A:Text(x)\n", "line 1, column 1: 'text(x)' needs a whole number of "
                                                   "characters, as in Text(50)"},
        BadCsv{"DuplicateColumn", "Key:Long,key:Text(5)\n", "line 1, column 2: duplicate column 'key'"},
        BadCsv{"ValueTooBig", "A:Long,B:Integer\n1,2\n3,40000\n",
               "line 3, column 2 (B): '40000' is outside the range of Integer (-32768 to 32767)"},
        BadCsv{"TextTooLong", "A:Text(5),B:Long\n\"ab\ncd\",1\n\"abcdef\",2\n",
               "line 4, column 1 (A): text of 6 characters is longer than Text(5)"},
        BadCsv{"TooFewFields", "A:Long,B:Long\n1,2\n3\n", "line 3: 1 fields, but the header has 2"},
        BadCsv{"TooManyFields", "A:Long\n1,2\n", "line 2: 2 fields, but the header has 1"},
        BadCsv{"UnclosedQuote", "A:Text(9)\n\"open\n", "line 2: a quoted field is not closed"},
        BadCsv{"TextAfterQuote", "A:Text(9)\n\"a\"b\n", "line 2: text after a closing quote"},
        BadCsv{"Empty", "", "the file is empty; its first line must name the columns (Name:Type,...)"}),
    [](const testing::TestParamInfo<BadCsv>& info) { return info.param.name; });

TEST_F(CommandLine, UnreadableInputAndBadArgumentsFail)
{
    const std::string table = csv("t.csv", "A:Long\n1\n");
    const auto missing = mdbwrite({"--table", "T=" + (dir / "missing.csv").string(), output.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open '" + (dir / "missing.csv").string() + "'"), std::string::npos);

    const auto noFolder = mdbwrite({"--table", "T=" + table, (dir / "no" / "out.mdb").string()});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find("cannot create"), std::string::npos);

    EXPECT_EQ(mdbwrite({"--table", "T=" + table}).status, 2);
    EXPECT_EQ(mdbwrite({output.string()}).status, 2);
    EXPECT_EQ(mdbwrite({"--table", "T", output.string()}).status, 2);
    EXPECT_EQ(mdbwrite({"--colour", "--table", "T=" + table, output.string()}).status, 2);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// The catalogue the build writes beside the console.
TEST(SampleCatalogue, HoldsTheSampleDevices)
{
    const ReadDatabase read = readWithLibmdb(SAMPLE_CATALOGUE);
    ASSERT_EQ(read.tables.size(), 3u);
    using Row = std::vector<std::optional<std::string>>;
    EXPECT_EQ(read.tables[0].name, "tblNode");
    EXPECT_EQ(read.tables[0].rows[2], (Row{"A3!B1!C3!D1", "Car Park", "12"}));
    EXPECT_EQ(read.tables[1].name, "tblNodeDevice");
    EXPECT_EQ(read.tables[1].rows[3], (Row{"A3!B2!C1!D1", "104", "di_AxisPtz", "4", "1"}));
    EXPECT_EQ(read.tables[2].name, "tblDeviceVideo");
    const std::vector<std::pair<std::string, std::string>> columns{{"NodeKey", "Text(50)"},
                                                                    {"NetworkIP", "Text(50)"},
                                                                    {"NetworkPort", "Long"},
                                                                    {"DeviceAccount", "Text(50)"},
                                                                    {"DevicePassword", "Text(50)"}};
    EXPECT_EQ(read.tables[2].columns, columns);
    EXPECT_EQ(read.tables[2].rows.size(), 4u);
    EXPECT_EQ(read.tables[2].rows[0], (Row{"A3!B1!C1!D1", "127.0.0.1", "8080", "root", "wren"}));
    EXPECT_EQ(jet::readHeaderFile(SAMPLE_CATALOGUE).header.password, std::nullopt);
}

} // namespace
