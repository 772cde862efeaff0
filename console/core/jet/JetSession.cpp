#include "JetSession.h"

#include "ConnectionProperties.h"
#include "DataAccess.h"
#include "DatabaseSession.h"
#include "Failure.h"
#include "FieldText.h"
#include "IsolatedCall.h"
#include "JetHeader.h"
#include "JetTableCopy.h"
#include "Sqlite.h"
#include "TableStreamFormat.h"
#include "TableStreamLoader.h"
#include "TableStreamWriter.h"

#include <algorithm>
#include <cstring>

namespace {
class JetSession : public DatabaseSession, public std::enable_shared_from_this<JetSession> {
public:
    std::unique_ptr<ResultRows> query(const std::string& sql) override;
    SqliteDatabase db;
};

// A result column that is a copied Single or Yes/No column, known by its
// declared type, prints in that type's own form; any other value (an
// expression's too) prints as SQLite holds it.
std::optional<ColumnKind> printedKind(const char* declared)
{
    for (ColumnKind kind : {ColumnKind::Single, ColumnKind::Boolean})
        if (declared && std::strcmp(declared, declaredType(kind)) == 0)
            return kind;
    return std::nullopt;
}

// The rows of one SQLite statement; keeps the session alive while it reads.
class SqliteRows : public ResultRows {
public:
    SqliteRows(std::shared_ptr<JetSession> session, const std::string& sql)
        : session_(std::move(session)), statement_(session_->db, sql)
    {
        sqlite3_stmt* s = statement_.get();
        const int count = sqlite3_column_count(s);
        for (int i = 0; i < count; ++i) {
            const char* table = sqlite3_column_table_name(s, i);
            columns_.push_back({sqlite3_column_name(s, i), table ? table : ""});
            kinds_.push_back(printedKind(sqlite3_column_decltype(s, i)));
        }
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }
    bool next() override { return statement_.step(); }

    // Read through the column's value object: each sqlite3_column_ call
    // checks the statement anew, which cost a quarter of reading a value.
    std::optional<std::string> value(std::size_t column) const override
    {
        sqlite3_value* v = sqlite3_column_value(statement_.get(), static_cast<int>(column));
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL)
            return std::nullopt;
        if (kinds_[column] == ColumnKind::Boolean)
            return booleanText(sqlite3_value_int64(v) != 0);
        if (kinds_[column] == ColumnKind::Single)
            return singleText(static_cast<float>(sqlite3_value_double(v)));
        switch (type) {
        case SQLITE_INTEGER:
            return integerText(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return doubleText(sqlite3_value_double(v));
        default: {
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(v));
            return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
        }
        }
    }

    std::shared_ptr<JetSession> session_;
    SqliteStatement statement_;
    std::vector<ResultColumn> columns_;
    std::vector<std::optional<ColumnKind>> kinds_;
};

std::unique_ptr<ResultRows> JetSession::query(const std::string& sql)
{
    return std::make_unique<SqliteRows>(shared_from_this(), sql);
}

// Bounds for reading a file of the given size: far above what a sound file
// needs, low enough that a damaged one cannot hang the console or eat its memory.
std::chrono::milliseconds readingTimeLimit(std::uintmax_t fileSize)
{
    return std::chrono::seconds(60 + 2 * (fileSize >> 20));
}

std::size_t readingMemory(std::uintmax_t fileSize)
{
    return (std::size_t{1} << 30) + 64 * fileSize;
}
}

std::shared_ptr<DatabaseSession> openJetSession(const ConnectionProperties& properties)
{
    std::string path = properties.getOr("Data Source", "");
    std::replace(path.begin(), path.end(), '\\', '/');

    const JetHeader header = JetHeader::read(path);
    if (!header.password.empty() && header.password != properties.getOr("Jet OLEDB:Database Password", ""))
        throw Failure(data_access_text::InvalidPassword);

    auto session = std::make_shared<JetSession>();
    try {
        TableStreamLoader loader(session->db);
        runIsolated([&path](ParentChannel& channel) {
            TableStreamWriter out(channel);
            copyJetTables(path, out);
        }, [&loader](std::string_view message) { loader.receive(message); }, readingTimeLimit(header.fileSize),
                    readingMemory(header.fileSize));
        loader.finish();
    } catch (const Failure& e) {
        throw Failure("The database '" + path + "' is damaged and cannot be read: " + e.what());
    }
    return session;
}
