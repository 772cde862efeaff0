/*
 * Allocates an ODBC handle under its parent, frees it with the object, and gathers the driver's
 * messages when a call has failed.
 */
#include "OdbcHandle.h"

#include "Failure.h"

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (!SQL_SUCCEEDED(rc))
        throw Failure("Cannot allocate an ODBC handle.");
}

OdbcHandle::~OdbcHandle()
{
    // ODBC refuses to free a connection that is still open, so the disconnect comes first.
    if (type_ == SQL_HANDLE_DBC)
        SQLDisconnect(handle_);
    SQLFreeHandle(type_, handle_);
}

void OdbcHandle::check(SQLRETURN rc) const
{
    // A success with warnings passes. SQL_NO_DATA does not, which is why next() and text() in
    // OdbcSession.cpp test for it before they call this.
    if (!SQL_SUCCEEDED(rc))
        throw Failure(diagnostics());
}

std::string OdbcHandle::diagnostics() const
{
    std::string text;
    SQLCHAR state[6];
    SQLINTEGER nativeError = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
    SQLSMALLINT length = 0;
    // Diagnostic records are numbered from 1.
    for (SQLSMALLINT record = 1; SQLGetDiagRec(type_, handle_, record, state, &nativeError, message,
                                               sizeof message, &length)
                                 == SQL_SUCCESS;
         ++record) {
        // Drivers often repeat a record; each is told once.
        const std::string line = reinterpret_cast<const char*>(message);
        if (text.find(line) != std::string::npos)
            continue;
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text.empty() ? "The ODBC call failed without a message." : text;
}
