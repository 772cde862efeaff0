/*
 * Connects to SQL Server with a connection string built from the console's properties, and reads
 * query results row by row as text. openOdbcSession() creates the session and connects it; a query
 * then creates an OdbcRows, whose constructor runs the statement and describes the columns, so an
 * error in the SQL shows at once. Each next() fetches a row and converts all its values into row_,
 * from which value() answers. The rows share ownership of the session, so the connection stays
 * open until the last statement is gone.
 */
#include "OdbcSession.h"

#include "ConnectionProperties.h"
#include "DatabaseSession.h"
#include "Failure.h"
#include "FieldText.h"
#include "NumericConversion.h"
#include "OdbcHandle.h"

#include <cstdint>

namespace {
constexpr const char* LocalServer = "127.0.0.1";
constexpr const char* DefaultPort = "1433";

// A closing brace would end the value, so one inside it is doubled: a}b becomes {a}}b}.
std::string braced(const std::string& value)
{
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

// Unbraced, a semicolon would end the attribute early and outer spaces could be lost: p;w becomes
// {p;w}, while sa stays as it is.
std::string attributeValue(const std::string& value)
{
    const bool needsBraces = value.find_first_of(";{}") != std::string::npos
                             || (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    return needsBraces ? braced(value) : value;
}

// Must be owned by a shared_ptr, as query() calls shared_from_this().
class OdbcSession : public DatabaseSession, public std::enable_shared_from_this<OdbcSession> {
public:
    OdbcSession() : environment(SQL_HANDLE_ENV, SQL_NULL_HANDLE)
    {
        // The version has to be set before a connection can be allocated from the environment.
        // That is why the connection is a pointer filled in here and not in the initializer list.
        environment.check(SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION,
                                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        connection = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, environment.get());
    }

    std::unique_ptr<ResultRows> query(const std::string& sql) override;

    // Declared before the connection so that it is destroyed after it: ODBC does not free an
    // environment that still has connections.
    OdbcHandle environment;
    std::unique_ptr<OdbcHandle> connection;
};

// The rows of one ODBC statement; keeps the session alive while it reads.
class OdbcRows : public ResultRows {
public:
    OdbcRows(std::shared_ptr<OdbcSession> session, const std::string& sql)
        : session_(std::move(session)), statement_(SQL_HANDLE_STMT, session_->connection->get())
    {
        SQLHSTMT s = statement_.get();
        // ODBC declares the text as non-const though it only reads it, hence the const_cast.
        statement_.check(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
        SQLSMALLINT count = 0;
        statement_.check(SQLNumResultCols(s, &count));
        // ODBC counts result columns from 1, while columns_, types_ and row_ count from 0.
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            SQLCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            statement_.check(SQLDescribeCol(s, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable));
            columns_.push_back({reinterpret_cast<const char*>(name), tableOf(i)});
            types_.push_back(type);
        }
        row_.resize(columns_.size());
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }
    std::optional<std::string> value(std::size_t column) const override { return row_[column]; }

    bool next() override
    {
        const SQLRETURN rc = SQLFetch(statement_.get());
        // The end of the rows is no error, but check() would throw on it, so it is handled first.
        if (rc == SQL_NO_DATA)
            return false;
        statement_.check(rc);
        for (std::size_t i = 0; i < row_.size(); ++i)
            row_[i] = read(static_cast<SQLUSMALLINT>(i + 1), types_[i]);
        return true;
    }

private:
    // The base table comes first because the other field may give an alias. A failed or empty
    // answer is not an error: a computed column belongs to no table, and its name is left empty.
    std::string tableOf(SQLUSMALLINT column) const
    {
        for (SQLUSMALLINT field : {SQL_DESC_BASE_TABLE_NAME, SQL_DESC_TABLE_NAME}) {
            SQLCHAR table[256] = {};
            SQLSMALLINT length = 0;
            if (SQL_SUCCEEDED(SQLColAttribute(statement_.get(), column, field, table, sizeof table, &length, nullptr))
                && table[0])
                return reinterpret_cast<const char*>(table);
        }
        return {};
    }

    // Drivers may require the columns of a row to be read in order, so the
    // whole row is read at each fetch. The column's SQL type picks the text
    // form; SQL Server's money and decimal arrive as SQL_DECIMAL or SQL_NUMERIC.
    std::optional<std::string> read(SQLUSMALLINT column, SQLSMALLINT type) const
    {
        switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            // All whole-number types are read as 64 bits, wide enough for the largest of them.
            return number<std::int64_t>(column, SQL_C_SBIGINT, integerText);
        case SQL_BIT:
            return number<unsigned char>(column, SQL_C_BIT, [](unsigned char bit) { return booleanText(bit); });
        case SQL_REAL:
            return number<float>(column, SQL_C_FLOAT, singleText);
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return number<double>(column, SQL_C_DOUBLE, doubleText);
        case SQL_DECIMAL:
        case SQL_NUMERIC: {
            // Read as characters because a double cannot hold all the digits of a long decimal. A
            // null is passed on without being formatted.
            const auto decimal = text(column);
            return decimal ? std::optional(decimalText(*decimal)) : std::nullopt;
        }
        default:
            return text(column);
        }
    }

    // Reads a value of fixed size in one call. For a null the driver reports it through the
    // indicator alone, so the value is not printed.
    template <typename Number, typename Print>
    std::optional<std::string> number(SQLUSMALLINT column, SQLSMALLINT cType, Print print) const
    {
        Number value{};
        SQLLEN indicator = 0;
        statement_.check(SQLGetData(statement_.get(), column, cType, &value, sizeof value, &indicator));
        return indicator == SQL_NULL_DATA ? std::nullopt : std::optional(print(value));
    }

    // Text in pieces, for values longer than one buffer.
    std::optional<std::string> text(SQLUSMALLINT column) const
    {
        std::string out;
        char buffer[4096];
        // Each call continues where the last one stopped. A text of 10000 bytes comes as 4095,
        // 4095 and 1810, since each piece gives one byte to the terminator. The first two return
        // success with a warning, the last plain success with its length in the indicator. In a
        // truncated piece the indicator is not the piece's length, so that piece is appended up to
        // its terminator.
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(statement_.get(), column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA)
                return out;
            statement_.check(rc);
            if (indicator == SQL_NULL_DATA)
                return std::nullopt;
            if (rc == SQL_SUCCESS)
                return out.append(buffer, static_cast<std::size_t>(indicator));
            out.append(buffer); // truncated piece: the buffer is full and terminated
        }
    }

    // Declared before the statement, so the session is set when the statement is allocated and is
    // released only after the statement has been freed.
    std::shared_ptr<OdbcSession> session_;
    OdbcHandle statement_;
    std::vector<ResultColumn> columns_;
    std::vector<SQLSMALLINT> types_;
    std::vector<std::optional<std::string>> row_;
};

std::unique_ptr<ResultRows> OdbcSession::query(const std::string& sql)
{
    return std::make_unique<OdbcRows>(shared_from_this(), sql);
}
}

std::string odbcConnectionString(const ConnectionProperties& properties, const std::string& driver,
                                 const std::string& userName, const std::string& password)
{
    std::string server = properties.getOr("Data Source", "(local)");
    std::string port = DefaultPort;
    if (const auto comma = server.find(','); comma != std::string::npos) {
        port = server.substr(comma + 1);
        server.erase(comma);
    }
    if (server == "(local)")
        server = LocalServer;
    return "Driver=" + braced(driver) + ";Server=" + attributeValue(server) + ";Port=" + attributeValue(port)
           + ";Database=" + attributeValue(properties.getOr("Initial Catalog", ""))
           + ";UID=" + attributeValue(properties.getOr("User ID", userName))
           + ";PWD=" + attributeValue(properties.getOr("Password", password)) + ";";
}

std::shared_ptr<DatabaseSession> openOdbcSession(const ConnectionProperties& properties, const std::string& driver,
                                                 const std::string& userName, const std::string& password)
{
    auto session = std::make_shared<OdbcSession>();
    OdbcHandle& connection = *session->connection;
    // A login timeout affects only a connection made after it is set, so this precedes the
    // connect.
    if (const auto timeout = properties.get("Connection Timeout"))
        connection.check(SQLSetConnectAttr(connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(toInt32(*timeout))),
                                           SQL_IS_UINTEGER));
    std::string text = odbcConnectionString(properties, driver, userName, password);
    // With SQL_DRIVER_NOPROMPT, missing details make the call fail instead of opening a dialog.
    const SQLRETURN rc = SQLDriverConnect(connection.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                          SQL_DRIVER_NOPROMPT);
    // The string holds the password: wipe it once the driver has it.
    std::fill(text.begin(), text.end(), '\0');
    // Checked only now because a throw straight after the connect would skip the fill. No other
    // ODBC call comes between, so the diagnostics are still those of the connect.
    connection.check(rc);
    return session;
}
