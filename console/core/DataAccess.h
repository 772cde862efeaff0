#pragma once
#include <memory>
#include <optional>
#include <string>

class DatabaseSession;
class ResultRows;
class ColumnLookup;

// The catalogue's connection to the product database. The provider named in
// the connection string picks the back end: "Microsoft.Jet.OLEDB.4.0" reads an
// Access file, "SQLOLEDB.1" reaches SQL Server through ODBC.
class Connection {
public:
    // odbcDriver: the ODBC driver used for SQL Server (the setting DBOdbcDriver).
    explicit Connection(std::string odbcDriver);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // user and password are used only when the string carries none; options is
    // accepted for the caller's sake (the open always completes before returning).
    void Open(const std::string& connectionString, const std::string& user, const std::string& password,
              long options = -1);
    void Close();
    bool isOpen() const { return session_ != nullptr; }

private:
    friend class Recordset;
    std::string odbcDriver_;
    std::shared_ptr<DatabaseSession> session_;
};

// A forward-only, read-only result of one query.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Runs source on the open connection and stands on the first row.
    // Cursor type, lock type and options are accepted; the cursor is always
    // forward-only and read-only.
    void Open(const std::string& source, Connection& activeConnection, int cursorType = -1, int lockType = -1,
              long options = -1);
    bool Eof() const;
    // The current row's value of the named column, as text in the forms of
    // FieldText.h, chosen by the column's type; nullopt for a null value.
    // A column shared by joined tables is also reachable as "table.column".
    std::optional<std::string> Fields(const std::string& name) const;
    // The position of the named column, found as Fields finds it, and the
    // current row's value at a position: a reader of many rows looks each
    // name up once.
    std::size_t FieldOrdinal(const std::string& name) const;
    std::optional<std::string> FieldAt(std::size_t ordinal) const;
    void MoveNext();
    void Close();

private:
    void requireOpen() const;
    void requireCurrentRow() const;

    std::unique_ptr<ResultRows> rows_;
    std::unique_ptr<ColumnLookup> columns_;
    bool eof_ = true;
};

// The data-access layer's own failure descriptions.
namespace data_access_text {
inline constexpr const char* ObjectClosed = "Operation is not allowed when the object is closed.";
inline constexpr const char* ObjectOpen = "Operation is not allowed when the object is open.";
inline constexpr const char* ConnectionUnusable =
    "The connection cannot be used to perform this operation. It is either closed or invalid in this context.";
inline constexpr const char* NoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.";
inline constexpr const char* ItemNotFound =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";
inline constexpr const char* ProviderNotFound = "Provider cannot be found. It may not be properly installed.";
inline constexpr const char* MalformedConnectionString =
    "Format of the initialization string does not conform to the OLE DB specification.";
inline constexpr const char* InvalidPassword = "Not a valid password.";
}
