// Tables streamed from a reader process into SQLite, and messages that are
// cut short or garbled failing cleanly.
#include "Failure.h"
#include "IsolatedCall.h"
#include "Sqlite.h"
#include "TableStreamLoader.h"
#include "TableStreamWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

constexpr std::size_t Headroom = std::size_t{256} << 20;

// Writes two tables: one of every kind of value (with a null and a long
// text), then enough rows to fill several messages, every seventh without
// its text (a null amid rows inserted together).
void writeTables(ParentChannel& channel)
{
    TableStreamWriter out(channel);
    out.beginTable("Kinds \"quoted\"", {{"Whole", ColumnKind::Integer},
                                        {"Real", ColumnKind::Double},
                                        {"Level", ColumnKind::Single},
                                        {"Name", ColumnKind::Text},
                                        {"Bytes", ColumnKind::Blob}});
    out.beginRow();
    out.integer(1, -7);
    out.real(2, 2.5);
    out.real(3, 1.1f);
    out.text(4, "Caf\xc3\xa9");
    out.blob(5, std::string_view("\0\1\2", 3));
    out.endRow();
    out.beginRow();
    out.text(4, "");
    out.endRow();
    out.beginTable("Many", {{"Id", ColumnKind::Integer}, {"Text", ColumnKind::Text}});
    for (int i = 0; i < 20000; ++i) {
        out.beginRow();
        out.integer(1, i);
        if (i % 7)
            out.text(2, std::string(static_cast<std::size_t>(i % 300), 'x'));
        out.endRow();
    }
    out.finish();
}

std::vector<std::string> streamedMessages()
{
    std::vector<std::string> messages;
    runIsolated(writeTables, [&](std::string_view m) { messages.emplace_back(m); }, 60s, Headroom);
    return messages;
}

std::string single(SqliteDatabase& db, const std::string& sql)
{
    SqliteStatement s(db, sql);
    if (!s.step())
        return "no row";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return text ? text : "null";
}

TEST(TableStream, LoadsEveryKindOfValueAcrossMessages)
{
    SqliteDatabase db;
    TableStreamLoader loader(db);
    const auto messages = streamedMessages();
    ASSERT_GT(messages.size(), 2u);
    for (const std::string& message : messages)
        loader.receive(message);
    loader.finish();

    EXPECT_EQ(single(db, "select typeof(Whole) || typeof(Real) || typeof(Level) || typeof(Name) || typeof(Bytes)"
                         " from \"Kinds \"\"quoted\"\"\" where rowid = 1"),
              "integerrealrealtextblob");
    EXPECT_EQ(single(db, "select Whole || '|' || Real || '|' || Name || '|' || hex(Bytes)"
                         " from \"Kinds \"\"quoted\"\"\" where rowid = 1"),
              "-7|2.5|Caf\xc3\xa9|000102");
    EXPECT_EQ(single(db, "select coalesce(Whole, 'null') || '|' || Name || '|' || coalesce(Bytes, 'null')"
                         " from \"Kinds \"\"quoted\"\"\" where rowid = 2"),
              "null||null");
    long textBytes = 0;
    int texts = 0;
    for (int i = 0; i < 20000; ++i)
        if (i % 7) {
            textBytes += i % 300;
            ++texts;
        }
    EXPECT_EQ(single(db, "select count(*) || '|' || sum(Id) || '|' || count(Text) || '|' || sum(length(Text))"
                         " from Many"),
              "20000|199990000|" + std::to_string(texts) + "|" + std::to_string(textBytes));
    EXPECT_EQ(single(db, "select count(*) from Many where (Id % 7 = 0) <> (Text is null)"), "0");
}

TEST(TableStream, MessageCutShortFailsCleanly)
{
    const std::string message = streamedMessages().front();
    // The first table's definition: tag, name and column count, then each
    // column's name and kind; a message may end right after it.
    std::size_t definitionEnd = 1 + 4 + std::string_view("Kinds \"quoted\"").size() + 4;
    for (std::string_view column : {"Whole", "Real", "Money", "Name", "Bytes"})
        definitionEnd += 4 + column.size() + 1;
    // Every other cut, inside the definition or inside the first row, fails.
    for (std::size_t size = 1; size < 120 && size < message.size(); ++size) {
        SqliteDatabase db;
        TableStreamLoader loader(db);
        const auto cut = [&] { loader.receive(std::string_view(message).substr(0, size)); };
        if (size == definitionEnd)
            EXPECT_NO_THROW(cut());
        else
            EXPECT_THAT(cut, ThrowsMessage<Failure>(HasSubstr("malformed"))) << "cut at " << size;
    }
}

TEST(TableStream, GarbledMessagesFail)
{
    const std::vector<std::string> garbled{
        "X",                                                 // unknown tag
        "R",                                                 // a row before any table
        std::string("T\1\0\0\0t\0\0\0\0", 10),               // a table without columns
        std::string("T\1\0\0\0t\1\0\0\0\1\0\0\0cZ", 16),      // an unknown column kind
        std::string("T\1\0\0\0t\1\0\0\0\1\0\0\0cIR\2\0i\0\0\0\0\0\0", 24), // a value for a missing column
        std::string("T\1\0\0\0t\1\0\0\0\1\0\0\0cIR\1\0t\xff\xff\xff\x7f", 24), // a text longer than the message
    };
    for (const std::string& message : garbled) {
        SqliteDatabase db;
        TableStreamLoader loader(db);
        EXPECT_THAT([&] { loader.receive(message); }, ThrowsMessage<Failure>(HasSubstr("malformed")))
            << testing::PrintToString(message);
    }
}

} // namespace
