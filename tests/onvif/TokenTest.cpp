// What goes on the wire: the token's created time on the camera's clock, a
// digest camsim's own check takes, a fresh nonce each request, SOAP 1.2 with
// its action at the service's path; and no secret in any failure text, even
// from a camera that repeats them.
#include "CameraAnswers.h"
#include "CameraRequests.h"
#include "DigestCheck.h"
#include "FailureOf.h"
#include "OnvifClient.h"
#include "RawServer.h"
#include "UsernameTokenCheck.h" // camsim's check of a token

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Gives an empty node, which tests as false, when the header has no token.
pugi::xml_node usernameToken(const SoapRequest& request)
{
    return child(child(request.header, "Security"), "UsernameToken");
}

// Each case sets the camera's clock off by a known amount, lets the client measure it, and then
// checks the tokens of two further requests against that clock.
TEST(UsernameToken, CreatedTimeFollowsTheCamerasClock)
{
    const struct {
        const char* name;
        // How far the camera's clock is ahead of this machine's, negative when it is behind. The
        // 36 hours put the camera on another date, so correcting just the time of day would not be
        // enough.
        system_clock::duration offset;
    } clocks[] = {{"an hour ahead", 1h}, {"an hour behind", -1h}, {"on time", 0s}, {"a day and a half ahead", 36h}};
    for (const auto& [name, offset] : clocks) {
        SCOPED_TRACE(name);
        RawServer camera({clockAnswer(system_clock::now() + offset), ok("<trt:GetProfilesResponse/>"),
                               ok("<trt:GetProfilesResponse/>")});
        OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
        // Must precede the profiles() calls: it takes the first answer, and the offset it measures
        // is what their tokens are dated with.
        client.synchronizeClock();
        EXPECT_LE(abs(client.clockOffset() - offset), 2s);
        // Called twice so that there are two tokens whose nonces can be compared.
        client.profiles();
        client.profiles();

        const std::vector<std::string> requests = camera.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_FALSE(child(readSoapRequest(bodyOf(requests[0])).header, "Security")) << "the clock needs no token";
        // A window just wide enough for the offset: the digest must be right
        // and the second request's nonce new.
        UsernameTokenCheck check("root", "wren", duration_cast<seconds>(abs(offset)) + 60s);
        for (const std::string& request : {requests[1], requests[2]}) {
            const SoapRequest soap = readSoapRequest(bodyOf(request));
            EXPECT_NO_THROW(check.check(soap.header));
            const auto created = parseDateTime(text(child(usernameToken(soap), "Created")));
            // Has to stop the test when the time can't be parsed, because the next line
            // dereferences it.
            ASSERT_TRUE(created);
            // The window above is wide enough to accept a token dated by this machine's own clock
            // as well, so this comparison is what proves that the camera's time was used.
            EXPECT_LE(abs(*created - (system_clock::now() + offset)), 3s);
        }
    }
}

TEST(Requests, AreSoap12WithTheActionAtTheServicesPath)
{
    // The two addresses have different forms: the media one is a full URL with a query, which must
    // survive into the request line, and the PTZ one is a bare path with no host.
    const std::string services =
        ok("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/wsdl</tds:Namespace>"
           "<tds:XAddr>http://127.0.0.2:9/custom/media?x=1</tds:XAddr></tds:Service><tds:Service><tds:Namespace>"
           "http://www.onvif.org/ver20/ptz/wsdl</tds:Namespace><tds:XAddr>/custom/ptz</tds:XAddr></tds:Service>"
           "</tds:GetServicesResponse>");
    // A row holds the camera's answers in order, the calls to make, and the request line and
    // action expected of the last request.
    const struct {
        const char* name;
        std::vector<std::string> answers;
        std::function<void(OnvifClient&)> call;
        std::string line, action;
    } rows[] = {
        {"clock", {clockAnswer(system_clock::now())}, [](OnvifClient& client) { client.synchronizeClock(); },
         "POST /onvif/device_service HTTP/1.1", "http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime"},
        {"profiles at the usual path", {ok("<trt:GetProfilesResponse/>")},
         [](OnvifClient& client) { client.profiles(); }, "POST /onvif/media_service HTTP/1.1",
         "http://www.onvif.org/ver10/media/wsdl/GetProfiles"},
        {"home at the usual path", {ok("<tptz:GotoHomePositionResponse/>")},
         [](OnvifClient& client) { client.gotoHome("main"); }, "POST /onvif/ptz_service HTTP/1.1",
         "http://www.onvif.org/ver20/ptz/wsdl/GotoHomePosition"},
        // The camera's host and port stay; only the path is taken.
        {"profiles at the path the camera names", {services, ok("<trt:GetProfilesResponse/>")},
         [](OnvifClient& client) {
             // Comes first both to use up the services answer and to teach the client the path
             // that the next call is to use.
             client.services();
             client.profiles();
         },
         "POST /custom/media?x=1 HTTP/1.1", "http://www.onvif.org/ver10/media/wsdl/GetProfiles"},
        {"stop at the path the camera names", {services, ok("<tptz:StopResponse/>")},
         [](OnvifClient& client) {
             client.services();
             client.stop("main");
         },
         "POST /custom/ptz HTTP/1.1", "http://www.onvif.org/ver20/ptz/wsdl/Stop"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new camera and a new client, so a path learned in one row can't affect
        // the next.
        RawServer camera(row.answers);
        OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
        row.call(client);
        // The last request is the one under test; in the rows that ask for the services first,
        // GetServices comes before it.
        const std::string request = camera.requests().back();
        EXPECT_EQ(request.substr(0, request.find("\r\n")), row.line);
        EXPECT_EQ(headerOf(request, "Content-Type"),
                  "application/soap+xml; charset=utf-8; action=\"" + row.action + "\"");
        const SoapRequest soap = readSoapRequest(bodyOf(request));
        // The operation is the part of the action after its last slash: ".../ptz/wsdl/Stop" must
        // come with a Stop element in the body.
        EXPECT_EQ(soap.operationName, row.action.substr(row.action.rfind('/') + 1));
        // Looks for the declaration under the prefix s itself, so a client that renamed its
        // envelope prefix would fail here even with the right namespace.
        EXPECT_STREQ(soap.document.document_element().attribute("xmlns:s").value(),
                     "http://www.w3.org/2003/05/soap-envelope");
    }
}

// A camera that writes the nonce, the digest and its password into its fault.
TEST(Secrets, NeverShowInFailuresOrTheTrace)
{
    // Declared before the camera, whose answer function refers to it and so must not outlive it.
    const std::string password = "hunter2-secret";
    // The answer is a function because the nonce and digest are made by the client and can be
    // known only once its request arrives.
    RawServer camera(std::vector<RawServer::Answer>{[&](const std::string& request) {
        const SoapRequest soap = readSoapRequest(bodyOf(request));
        const pugi::xml_node token = usernameToken(soap);
        const std::string nonce = text(child(token, "Nonce")), digest = text(child(token, "Password"));
        // The digest goes into the fault's subcode as well as its reason, so both places have to
        // be masked.
        return httpAnswer("400 Bad Request", fault12("env:Sender", "ter:" + digest,
                                                     "refused nonce " + nonce + " and digest " + digest
                                                         + ", the password is " + password));
    }});
    OnvifClient client({"127.0.0.1", camera.port(), "root", password});
    std::vector<OnvifExchange> trace;
    // Set before the call, so that the exchange is recorded. It carries an outcome text of its
    // own, which is checked along with the failure.
    client.setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });

    const std::string failure = failureOf([&] { client.profiles(); });
    // The values to look for are read back from what the client really sent, as they can't be
    // written down in advance.
    const SoapRequest sent = readSoapRequest(bodyOf(camera.requests().at(0)));
    const pugi::xml_node token = usernameToken(sent);
    ASSERT_EQ(trace.size(), 1u);
    for (const std::string& shown : {failure, trace[0].outcome}) {
        // Expecting the masked sentence shows that the rest of the camera's explanation is kept.
        // Without this, a client that dropped the whole text would pass.
        EXPECT_NE(shown.find("refused nonce *** and digest ***, the password is ***"), std::string::npos) << shown;
        for (const std::string& secret : {password, text(child(token, "Nonce")), text(child(token, "Password"))})
            EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in " << shown;
    }
}

// A camera behind HTTP Digest that writes the answer's response and client
// nonce into its fault: the failure, the trace's outcome and its copies of
// the request and the answer show neither.
TEST(Secrets, OfTheDigestLoginNeverShowEither)
{
    const std::string password = "hunter2-secret";
    const DigestCheck check("SHA-256", "root", password);
    // One profiles() call uses both answers: the 401 brings the challenge, and the client then
    // repeats its request with a digest login, whose fields the second answer quotes.
    RawServer camera(std::vector<RawServer::Answer>{
        [&](const std::string&) { return answerWith("401 Unauthorized", {{"WWW-Authenticate", check.challenge("n")}}, ""); },
        [&](const std::string& request) {
            auto fields = DigestCheck::fields(request);
            return httpAnswer("500 Internal Server Error",
                              fault12("env:Receiver", "ter:Busy",
                                      "busy with response " + fields["response"] + " cnonce " + fields["cnonce"]));
        }});
    OnvifClient client({"127.0.0.1", camera.port(), "root", password});
    std::vector<OnvifExchange> trace;
    client.setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });

    const std::string failure = failureOf([&] { client.profiles(); });
    // Index 1 is the repeated request, the one that carries the login.
    auto sent = DigestCheck::fields(camera.requests().at(1));
    // Proves that a login was sent. An empty value would also spoil the search below, since an
    // empty string is found in every text.
    ASSERT_FALSE(sent["response"].empty());
    // The refused attempt and the repeated one are traced separately; the checks below look at the
    // second.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(failure.find("busy with response *** cnonce ***"), std::string::npos) << failure;
    // The traced request is a copy of the one that carried the login, so the response and client
    // nonce must be masked there too, and not just where the camera repeated them.
    for (const std::string& shown : {failure, trace[1].outcome, trace[1].request, trace[1].answer})
        for (const std::string& secret : {password, sent["response"], sent["cnonce"]})
            EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in " << shown;
}

} // namespace
