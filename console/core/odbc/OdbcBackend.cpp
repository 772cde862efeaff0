// The module "orvane_odbc": SQL Server through unixODBC, loaded at the first
// ODBC connection so that the driver manager costs the console's start
// nothing.
#include "DatabaseSession.h"
#include "OdbcSession.h"

namespace {

class OdbcBackend : public SessionBackend {
public:
    std::shared_ptr<DatabaseSession> open(const SessionRequest& request) const override
    {
        return openOdbcSession(request.properties, request.odbcDriver, request.user, request.password);
    }
};

} // namespace

extern "C" const SessionBackend& orvaneSessionBackend()
{
    static const OdbcBackend backend;
    return backend;
}
