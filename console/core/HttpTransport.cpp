#include "HttpTransport.h"

#include "LoadedModule.h"

HttpTransport& HttpTransport::instance()
{
    static HttpTransportEntry* const entry =
        LoadedModule::named("orvane_http").entry<HttpTransportEntry>("orvaneHttpTransport");
    return entry();
}
