#include "platform/http_client.h"

namespace velka::platform {

// The WinHTTP client is not written yet: until it is, the Windows program's update check fails
// at its first step and the run goes on without updates, as for any failed check.
Result<std::unique_ptr<HttpClient>> create_http_client(HttpClientTrust const&)
{
    return failure("this build has no HTTP client for Windows yet");
}

}
