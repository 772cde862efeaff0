/*
 * Runs catalogue queries through an interchangeable back end: Connection holds the session that
 * the provider name selects, and Recordset steps through the rows of one query on it. A recordset
 * counts as open while rows_ is set, and eof_ tells whether it has run out of rows. Callers open
 * the connection first, then the recordset, and test Eof before reading fields or calling
 * MoveNext, which fail past the last row.
 */
#include "DataAccess.h"

#include "AsciiCase.h"
#include "ColumnLookup.h"
#include "ConnectionProperties.h"
#include "DatabaseSession.h"
#include "Failure.h"
#include "LoadedModule.h"


const SessionBackend& SessionBackend::in(const std::string& module)
{
    return LoadedModule::named(module).entry<SessionBackendEntry>("orvaneSessionBackend")();
}

Connection::Connection(std::string odbcDriver) : odbcDriver_(std::move(odbcDriver)) {}

Connection::~Connection() = default;

void Connection::Open(const std::string& connectionString, const std::string& user, const std::string& password,
                      long /*options*/)
{
    if (session_)
        throw Failure(data_access_text::ObjectOpen);
    const auto properties = ConnectionProperties::parse(connectionString);
    const std::string provider = properties.getOr("Provider", "");
    // The request refers to the local properties, so a back end may use them only until open
    // returns.
    const SessionRequest request{properties, odbcDriver_, user, password};
    if (ascii::sameIgnoringCase(provider, "Microsoft.Jet.OLEDB.4.0"))
        session_ = SessionBackend::in("orvane_jet").open(request);
    else if (ascii::sameIgnoringCase(provider, "SQLOLEDB.1") || ascii::sameIgnoringCase(provider, "SQLOLEDB"))
        session_ = SessionBackend::in("orvane_odbc").open(request);
    else
        throw Failure(data_access_text::ProviderNotFound);
}

void Connection::Close()
{
    if (!session_)
        throw Failure(data_access_text::ObjectClosed);
    session_.reset();
}

Recordset::Recordset() = default;

Recordset::~Recordset() = default;

void Recordset::Open(const std::string& source, Connection& activeConnection, int /*cursorType*/, int /*lockType*/,
                     long /*options*/)
{
    if (rows_)
        throw Failure(data_access_text::ObjectOpen);
    if (!activeConnection.session_)
        throw Failure(data_access_text::ConnectionUnusable);
    // Everything that can throw runs on locals first, so a failed query leaves the recordset
    // closed and able to be opened again.
    auto rows = activeConnection.session_->query(source);
    auto columns = std::make_unique<ColumnLookup>(rows->columns());
    eof_ = !rows->next();
    rows_ = std::move(rows);
    columns_ = std::move(columns);
}

bool Recordset::Eof() const
{
    requireOpen();
    return eof_;
}

std::optional<std::string> Recordset::Fields(const std::string& name) const
{
    // The name is resolved first, so an unknown column is reported as such even when there is no
    // current row.
    return FieldAt(FieldOrdinal(name));
}

std::size_t Recordset::FieldOrdinal(const std::string& name) const
{
    requireOpen();
    return columns_->find(name);
}

std::optional<std::string> Recordset::FieldAt(std::size_t ordinal) const
{
    requireCurrentRow();
    if (ordinal >= rows_->columns().size())
        throw Failure(data_access_text::ItemNotFound);
    return rows_->value(ordinal);
}

void Recordset::MoveNext()
{
    requireCurrentRow();
    eof_ = !rows_->next();
}

void Recordset::Close()
{
    requireOpen();
    columns_.reset();
    rows_.reset();
    eof_ = true;
}

void Recordset::requireOpen() const
{
    if (!rows_)
        throw Failure(data_access_text::ObjectClosed);
}

void Recordset::requireCurrentRow() const
{
    // eof_ is also true on a closed recordset, so the open check must come first to give the right
    // description.
    requireOpen();
    if (eof_)
        throw Failure(data_access_text::NoCurrentRecord);
}
