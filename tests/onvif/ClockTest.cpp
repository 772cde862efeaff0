// The camera's clock where GetSystemDateAndTime does not give it: refused,
// behind a login, or in local time only. The camera still adds, its offset
// from the answer's HTTP Date or 0, the trace says which, and the next
// token is made on that clock. A token refused as too old is made once more
// on the clock of the refusal's Date.
#include "CameraAnswers.h"
#include "CameraRequests.h"
#include "DigestCheck.h"
#include "LoopbackPort.h"
#include "OnvifClient.h"
#include "RawServer.h"
#include "TimeText.h"
#include "UtcText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Cause = OnvifFailure::Cause;
using Source = OnvifClient::ClockSource;

// A profile list with nothing in it: the tests that send it look at the request the client made,
// not at what came back.
const std::string Profiles = ok("<trt:GetProfilesResponse/>");

// The token's created time of a request, on the client's idea of the camera's clock.
system_clock::time_point createdOf(const std::string& request)
{
    // The pugi nodes read below are handles into the parsed document, so soap has to stay alive
    // while they are walked.
    const SoapRequest soap = soapOf(request);
    const auto created = parseDateTime(text(child(child(child(soap.header, "Security"), "UsernameToken"), "Created")));
    // ADD_FAILURE rather than ASSERT, since gtest's fatal checks need a function returning void.
    // The caller goes on with the epoch, which lies far outside the 3 s allowed around the
    // expected time.
    if (!created)
        ADD_FAILURE() << "no created time in " << bodyOf(request);
    return created.value_or(system_clock::time_point());
}

// The outer code stays env:Sender and the reason stays the same whatever `code` is, so rows differ
// just in the subcode, the HTTP status and the Date. The expected failure texts in the tables
// below spell out this fixed wording.
std::string fault(const std::string& status, std::optional<system_clock::time_point> date, const std::string& code)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // Without a date the field is left out altogether, not sent empty: that is the case the rows
    // without a Date are about.
    if (date)
        fields.emplace_back("Date", httpDate(*date));
    return answerWith(status, fields, fault12("env:Sender", code, "Sender not authorized"));
}

// It carries neither a UTCDateTime nor a time zone, so 09:00 cannot be turned into an offset from
// UTC and the client has to look elsewhere for the clock.
const std::string LocalTimeOnly =
    "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
    "<tt:LocalDateTime><tt:Time><tt:Hour>9</tt:Hour><tt:Minute>0</tt:Minute><tt:Second>0</tt:Second></tt:Time>"
    "<tt:Date><tt:Year>2025</tt:Year><tt:Month>6</tt:Month><tt:Day>1</tt:Day></tt:Date></tt:LocalDateTime>"
    "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";

// The times cameras write, read to the millisecond or refused.
TEST(CameraTimes, ReadInEveryFormCamerasUse)
{
    // Zones are taken off to reach UTC: 13:30:00.5+01:30 becomes 12:00:00.500Z, and 20:00 at
    // -05:00 on 28 February becomes 01:00 on 1 March. A time without a zone counts as UTC.
    // Two-digit years land in the century that fits, 94 in 1994 and 26 in 2026. Impossible days,
    // hour 24, zones other than GMT in an HTTP date and text left over are refused, not rounded or
    // cut.
    const struct {
        const char* name;
        std::string text;
        bool httpDate; // read as an HTTP Date, else as an XML dateTime
        std::string expected; // "none" when refused
    } rows[] = {
        {"HTTP date", "Sun, 06 Nov 1994 08:49:37 GMT", true, "1994-11-06T08:49:37.000Z"},
        {"HTTP date, the older form", "Sunday, 06-Nov-94 08:49:37 GMT", true, "1994-11-06T08:49:37.000Z"},
        {"HTTP date, the older form this century", "Monday, 02-Mar-26 10:00:00 GMT", true,
         "2026-03-02T10:00:00.000Z"},
        {"HTTP date, C's form", "Sun Nov  6 08:49:37 1994", true, "1994-11-06T08:49:37.000Z"},
        {"HTTP date, blanks around", " Sat, 29 Feb 2020 23:59:59 GMT ", true, "2020-02-29T23:59:59.000Z"},
        {"HTTP date of no day", "Mon, 30 Feb 2026 10:00:00 GMT", true, "none"},
        {"HTTP date in another zone", "Sun, 06 Nov 1994 08:49:37 CET", true, "none"},
        {"HTTP date cut short", "Sun, 06 Nov 1994 08:49", true, "none"},
        {"HTTP date with more after it", "Sun, 06 Nov 1994 08:49:37 GMT x", true, "none"},
        {"XML time in UTC", "2026-03-01T12:00:00Z", false, "2026-03-01T12:00:00.000Z"},
        {"XML time with a fraction", "2026-03-01T12:00:00.25Z", false, "2026-03-01T12:00:00.250Z"},
        {"XML time a zone east", "2026-03-01T13:30:00.5+01:30", false, "2026-03-01T12:00:00.500Z"},
        {"XML time a zone west, across midnight", "2026-02-28T20:00:00-05:00", false, "2026-03-01T01:00:00.000Z"},
        {"XML time without a zone", "2026-03-01T12:00:00", false, "2026-03-01T12:00:00.000Z"},
        {"XML time with an empty fraction", "2026-03-01T12:00:00.Z", false, "none"},
        {"XML time of no hour", "2026-03-01T24:00:00Z", false, "none"},
        {"XML date alone", "2026-03-01", false, "none"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<CameraTime> read;
        if (row.httpDate) {
            // The two readers return different types, so the HTTP date is copied over by hand;
            // when it is refused, `read` stays empty and shows as "none" below.
            if (const auto date = onvif::readHttpDate(row.text))
                read = *date;
        } else {
            read = onvif::readXmlDateTime(row.text);
        }
        EXPECT_EQ(read ? utcMillisecondsText(*read) : "none", row.expected);
    }
}

// Every row scripts the answers to the clock request and then one to GetProfiles. Checked in turn
// are the source and offset the client settled on, the note in its trace, and the created time of
// the token it sends next.
TEST(Clock, NotReadFromTheCameraComesFromItsDateOrIsZero)
{
    // Taken once for all rows, and captured by reference in the answers, which run later on
    // request. The offset the client works out is therefore short by the time passed since, and an
    // HTTP Date drops fractions of a second: 0.4 s of running and 0.9 s dropped turn an hour into
    // 1 h less 1.3 s. The 2 s allowed below covers this.
    const auto now = system_clock::now();
    const DigestCheck login("MD5", "root", "wren");
    const struct {
        const char* name;
        std::vector<RawServer::Answer> clock; // the answers to GetSystemDateAndTime
        seconds offset;
        Source source;
        std::string note; // a piece of the note told, empty when none is
    } rows[] = {
        {"refused with a Date an hour ahead", {[&](const std::string&) { return fault("400 Bad Request", now + 1h, "ter:NotAuthorized"); }},
         1h, Source::HttpDate,
         "the camera's clock is not read (not authorised (SOAP fault env:Sender / ter:NotAuthorized: Sender not "
         "authorized)): its offset is taken from its HTTP Date, +"},
        {"refused without a Date", {[&](const std::string&) { return fault("500 Internal Server Error", {}, "ter:ActionNotSupported"); }},
         0s, Source::None, "its offset is taken as 0 (no HTTP Date)"},
        {"asks a login it names no scheme for, Date a day behind",
         {[&](const std::string&) { return answerWith("401 Unauthorized", {{"Date", httpDate(now - 24h)}}, ""); }}, -24h,
         Source::HttpDate, "naming no login scheme)): its offset is taken from its HTTP Date, -"},
        {"asks HTTP Basic for it",
         {[&](const std::string&) {
             // A single answer is scripted for the clock, so the client must not come back with a
             // Basic login; the Date on this same 401 gives the 90 s.
             return answerWith("401 Unauthorized",
                               {{"WWW-Authenticate", "Basic realm=\"cam\""}, {"Date", httpDate(now + 90s)}}, "");
         }},
         90s, Source::HttpDate, "asks for HTTP Basic"},
        {"local time only, with a Date",
         {[&](const std::string&) { return answerWith("200 OK", {{"Date", httpDate(now - 2h)}}, soap12(LocalTimeOnly)); }},
         -2h, Source::HttpDate, "no UTCDateTime in SystemDateAndTime"},
        {"local time only, without a Date", {[&](const std::string&) { return ok(LocalTimeOnly); }}, 0s, Source::None,
         "its offset is taken as 0"},
        // HTTP Digest is a login the client gives: the clock is read.
        {"behind an HTTP Digest login",
         {[&](const std::string&) {
              // This 401 has no Date, so the 3 h expected can come only from the clock answer
              // after the login.
              return answerWith("401 Unauthorized", {{"WWW-Authenticate", login.challenge("n")}}, "");
          },
          [&](const std::string& request) {
              // An empty text from verify means the login matched for nonce "n" at count 1.
              // Otherwise the client gets a bare 401 and the row fails on its clock source.
              return login.verify(request, "n", 1).empty() ? clockAnswer(now + 3h) : httpAnswer("401 Unauthorized", "");
          }},
         3h, Source::Camera, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows are const, so the answers are copied before the one for GetProfiles is added.
        // It comes last, so a clock request too many would use it up and leave the later call
        // without its answer.
        std::vector<RawServer::Answer> answers = row.clock;
        answers.push_back([](const std::string&) { return Profiles; });
        RawServer camera(answers);
        OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
        std::vector<OnvifExchange> trace;
        client.setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });

        // None of these refusals may throw: an OnvifFailure here would end the test, since nothing
        // catches it.
        client.synchronizeClock();
        EXPECT_EQ(client.clockSource(), row.source);
        EXPECT_LE(abs(client.clockOffset() - row.offset), 2s) << client.clockOffset().count() << " ms";
        const bool noted = !row.note.empty();
        // Each scripted clock answer makes one exchange and a note adds one more: a plain refusal
        // gives 1 + 1, the Digest login 2 + 0. The check is fatal because trace.back() below needs
        // an entry.
        ASSERT_EQ(trace.size(), row.clock.size() + (noted ? 1 : 0));
        if (noted) {
            EXPECT_EQ(trace.back().operation, "GetSystemDateAndTime");
            EXPECT_NE(trace.back().outcome.find(row.note), std::string::npos) << trace.back().outcome;
        }

        client.profiles();
        // The last request is the GetProfiles one. Its token must follow the camera's clock, not
        // the client's; 3 s leaves room for the 2 s allowed to the offset and for the time between
        // making the token and this check.
        EXPECT_LE(abs(createdOf(camera.requests().back()) - (system_clock::now() + row.offset)), 3s);
    }
}

// Falling back to an offset of 0 is for cameras that answer. With no connection there is nothing
// to go on, so synchronizeClock throws, and the failure names the clock call.
TEST(Clock, UnreachableOrSilentCamerasStillFail)
{
    RefusingPort refusing;
    OnvifClient client({"127.0.0.1", refusing.port(), "root", "wren"});
    try {
        client.synchronizeClock();
        ADD_FAILURE() << "no failure";
    } catch (const OnvifFailure& failure) {
        EXPECT_EQ(failure.cause(), Cause::Unreachable);
        EXPECT_EQ(failure.operation(), "GetSystemDateAndTime");
    }
}

// A camera whose clock differs from what the client thinks refuses the
// token; its Date tells its clock, and the token made on it is taken.
TEST(TooOldToken, IsMadeOnceMoreOnTheClockOfTheRefusalsDate)
{
    const auto now = system_clock::now();
    // The request count tells the paths apart: 3 is the refused token, the one made again and the
    // second call's; 2 is a retry refused as well; 1 is no retry. Where no retry is due, `second`
    // would still succeed, so a retry made by mistake shows both as a missing failure and as a
    // wrong count.
    const struct {
        const char* name;
        std::string refusal;
        std::string second; // the answer to the token made again
        std::optional<std::string> failure;
        std::size_t requests;
    } rows[] = {
        {"ter:NotAuthorized", fault("400 Bad Request", now + 2h, "ter:NotAuthorized"), Profiles, {}, 3},
        {"wsse:FailedAuthentication in SOAP 1.1",
         answerWith("500 Internal Server Error", {{"Date", httpDate(now - 2h)}},
                    soap11("<SOAP-ENV:Fault><faultcode>wsse:FailedAuthentication</faultcode><faultstring>The "
                           "security token could not be authenticated</faultstring></SOAP-ENV:Fault>")),
         Profiles, {}, 3},
        {"wsu:MessageExpired", fault("400 Bad Request", now + 10min, "wsu:MessageExpired"), Profiles, {}, 3},
        // The password is wrong: the token made again is refused as well,
        // and no third time.
        {"refused again", fault("400 Bad Request", now + 2h, "ter:NotAuthorized"),
         fault("400 Bad Request", now + 2h, "ter:NotAuthorized"), "not authorised (SOAP fault", 2},
        // The Date agrees with the client's clock: no clock trouble, no retry.
        {"a Date on time", fault("400 Bad Request", now, "ter:NotAuthorized"), Profiles, "not authorised", 1},
        {"no Date", fault("400 Bad Request", {}, "ter:NotAuthorized"), Profiles, "not authorised", 1},
        // Another fault is no refused token.
        {"another fault", fault("500 Internal Server Error", now + 2h, "ter:ActionNotSupported"), Profiles,
         "SOAP fault env:Sender / ter:ActionNotSupported", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer camera(std::vector<std::string>{row.refusal, row.second, Profiles});
        // synchronizeClock is not called, so the first token is made before anything is known of
        // the camera's clock.
        OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
        std::vector<OnvifExchange> trace;
        client.setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });
        try {
            client.profiles();
            // The second call shows that the offset learnt from the refusal is kept: its token is
            // taken at the first try.
            client.profiles();
            // Reached only when both calls returned, so a row that expects a failure is caught
            // here.
            EXPECT_FALSE(row.failure) << "no failure";
        } catch (const OnvifFailure& failure) {
            // Fatal, because the next line reads the optional, which is empty in rows that expect
            // success.
            ASSERT_TRUE(row.failure) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(*row.failure), std::string::npos) << failure.what();
        }
        const std::vector<std::string> requests = camera.requests();
        ASSERT_EQ(requests.size(), row.requests);
        if (row.failure)
            continue;
        // The token made again, and the next call's, on the camera's clock.
        EXPECT_EQ(client.clockSource(), Source::HttpDate);
        // Request 0 is left out, as it was made before the offset was known.
        for (const std::size_t i : {1u, 2u})
            EXPECT_LE(abs(createdOf(requests[i]) - (system_clock::now() + client.clockOffset())), 3s);
        // The smallest shift in the successful rows is 10 minutes, so a gap above 5 shows that the
        // token was made anew and not sent twice.
        EXPECT_GT(abs(createdOf(requests[1]) - createdOf(requests[0])), 5min);
        // rfind from position 0 matches only at the start of the text. The retry is told in the
        // outcome of the first exchange, not in one of its own.
        EXPECT_EQ(trace.at(0).outcome.rfind("asked again with the clock offset of the camera's HTTP Date", 0), 0u)
            << trace.at(0).outcome;
    }
}

// A camera that answers SOAP 1.2 with VersionMismatch or HTTP 415 is asked
// again in SOAP 1.1, and the client keeps to 1.1 for it.
TEST(Soap11Cameras, AreAskedAgainIn11AndKeptTo11)
{
    const std::string mismatch11 =
        httpAnswer("500 Internal Server Error",
                   soap11("<SOAP-ENV:Fault><faultcode>SOAP-ENV:VersionMismatch</faultcode><faultstring>Wrong "
                          "envelope namespace</faultstring><detail/></SOAP-ENV:Fault>"));
    const std::string mismatch12 = httpAnswer(
        "500 Internal Server Error",
        soap12("<env:Fault><env:Code><env:Value>env:VersionMismatch</env:Value></env:Code><env:Reason><env:Text "
               "xml:lang=\"en\">SOAP 1.1 only</env:Text></env:Reason></env:Fault>"));
    // One named profile, so that reading its name back shows that the SOAP 1.1 answer was
    // understood and not just accepted.
    const std::string profiles11 = httpAnswer("200 OK", soap11("<trt:GetProfilesResponse><trt:Profiles token=\"p\">"
                                                               "<tt:Name>one</tt:Name></trt:Profiles>"
                                                               "</trt:GetProfilesResponse>"));
    // The number of answers is also the number of requests expected. In the successful rows the
    // first call takes two, in 1.2 and then 1.1, and the second call one, in 1.1 straight away.
    // With a mismatch in both, the first call throws after two.
    const struct {
        const char* name;
        std::vector<std::string> answers;
        std::optional<std::string> failure;
    } rows[] = {
        {"a SOAP 1.1 VersionMismatch fault", {mismatch11, profiles11, profiles11}, {}},
        {"a SOAP 1.2 VersionMismatch fault", {mismatch12, profiles11, profiles11}, {}},
        {"HTTP 415", {httpAnswer("415 Unsupported Media Type", ""), profiles11, profiles11}, {}},
        // Refused in 1.1 as well: a failure, not a third try.
        {"mismatch in both", {mismatch11, mismatch11},
         "failed: SOAP fault SOAP-ENV:VersionMismatch: Wrong envelope namespace"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer camera(row.answers);
        OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
        try {
            EXPECT_EQ(client.profiles().at(0).name, "one");
            // This call is the one that shows the client keeping to 1.1: starting again in 1.2
            // would be seen in the third request's namespace below.
            EXPECT_EQ(client.profiles().size(), 1u);
            EXPECT_FALSE(row.failure);
        } catch (const OnvifFailure& failure) {
            ASSERT_TRUE(row.failure) << failure.what();
            EXPECT_EQ(failure.cause(), Cause::Fault);
            EXPECT_NE(std::string(failure.what()).find(*row.failure), std::string::npos) << failure.what();
        }
        const std::vector<std::string> requests = camera.requests();
        ASSERT_EQ(requests.size(), row.answers.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(i + 1));
            const SoapRequest soap = soapOf(requests[i]);
            // The namespace is read from the declaration of the prefix s, so the check depends on
            // the client's envelope using that prefix; with another one it would read as empty and
            // fail.
            const std::string space = soap.document.document_element().attribute("xmlns:s").value();
            if (i == 0) {
                EXPECT_EQ(space, "http://www.w3.org/2003/05/soap-envelope");
                // headerOf returns an empty string for a field that is absent, so this checks that
                // the 1.2 request carries no SOAPAction.
                EXPECT_EQ(headerOf(requests[i], "SOAPAction"), "");
                continue;
            }
            EXPECT_EQ(space, "http://schemas.xmlsoap.org/soap/envelope/");
            EXPECT_EQ(headerOf(requests[i], "Content-Type"), "text/xml; charset=utf-8");
            // SOAP 1.1 names the action in this header as a quoted string, so the quotes are part
            // of the value compared.
            EXPECT_EQ(headerOf(requests[i], "SOAPAction"), "\"http://www.onvif.org/ver10/media/wsdl/GetProfiles\"");
            EXPECT_TRUE(child(child(soap.header, "Security"), "UsernameToken")) << "the token goes in 1.1 too";
        }
    }
}

} // namespace
