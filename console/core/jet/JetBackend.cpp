// The module "orvane_jet": Access files read with libmdb into SQLite, loaded
// at the first Jet connection so that libmdb and SQLite cost the console's
// start nothing.
#include "DatabaseSession.h"
#include "JetSession.h"

namespace {

class JetBackend : public SessionBackend {
public:
    std::shared_ptr<DatabaseSession> open(const SessionRequest& request) const override
    {
        return openJetSession(request.properties);
    }
};

} // namespace

extern "C" const SessionBackend& orvaneSessionBackend()
{
    static const JetBackend backend;
    return backend;
}
