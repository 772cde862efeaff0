#pragma once
#include <sql.h>
#include <sqlext.h>
#include <string>

// Owns one ODBC handle (environment, connection or statement). check() turns
// a failed return code into a Failure carrying the driver's diagnostics.
class OdbcHandle {
public:
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return handle_; }
    void check(SQLRETURN rc) const;
    // The diagnostic records of the last call, joined.
    std::string diagnostics() const;

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};
