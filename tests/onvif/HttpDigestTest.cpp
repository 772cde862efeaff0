// HTTP Digest: its published worked example, the challenges
// cameras write, which one the client answers and what it says when it
// answers none; then scripted cameras that check each answer with GLib's
// hashes (a check curl's answers pass too): the nonce count rising across
// requests, a stale nonce, Digest with the token, a refused login, and
// cameras asking for logins the client does not send.
#include "CameraAnswers.h"
#include "CameraRequests.h"
#include "DigestCheck.h"
#include "HttpDigest.h"
#include "OnvifClient.h"
#include "RawServer.h"
#include "UsernameTokenCheck.h" // camsim's check of a token

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Cause = OnvifFailure::Cause;

// The answer to a call that succeeds; an empty response is enough, since these tests look at the
// login and not at the profiles.
const std::string Profiles = ok("<trt:GetProfilesResponse/>");

// Writes challenges as "scheme name=[value] | scheme ...", so that one string shows how many were
// read and in what order. The brackets make blanks and commas inside a value visible.
std::string words(const std::vector<onvif::HttpChallenge>& challenges)
{
    std::string text;
    for (const onvif::HttpChallenge& challenge : challenges) {
        text += (text.empty() ? "" : " | ") + challenge.scheme;
        for (const auto& [name, value] : challenge.parameters)
            text += " " + name + "=[" + value + "]";
    }
    return text;
}

// The challenges of HTTP Digest's published worked example, SHA-256 offered
// before MD5, and the answer it gives with its client nonce.
const std::string ExampleSha256 = "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=SHA-256, "
                                  "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                                  "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
// The same realm, nonce and opaque as the SHA-256 challenge, so the algorithm is the only thing
// the choice can turn on.
const std::string ExampleMd5 = "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
                               "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                               "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";

// Takes the whole route of a login without a server: read the fields, choose a challenge, answer
// it, then parse the answer with the test's own parser.
TEST(DigestAnswer, GivesTheWorkedExamplesResponses)
{
    const struct {
        const char* name;
        std::vector<std::string> fields;
        std::string response;
    } rows[] = {
        {"SHA-256, chosen over MD5", {ExampleSha256, ExampleMd5},
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        {"MD5 alone", {ExampleMd5}, "8ca523f5e9506fed4657c9700eebdbec"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const onvif::DigestChallenge challenge = onvif::chooseDigest(onvif::readChallenges(row.fields));
        // The client nonce and count are passed in here, which makes the response repeatable; with
        // a random client nonce it could not be compared with a fixed value.
        const onvif::DigestAnswer answer =
            onvif::answerDigest(challenge, "Mufasa", "Circle of Life", "GET", "/dir/index.html", "", 1,
                                "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
        EXPECT_EQ(answer.response, row.response);
        // DigestCheck::fields reads a whole request, so the answer's field is wrapped in the
        // smallest one that will do.
        const std::string request = "GET /dir/index.html HTTP/1.1\r\nAuthorization: " + answer.field + "\r\n\r\n";
        auto fields = DigestCheck::fields(request);
        // The response alone would not show that its inputs were sent: a camera needs each of them
        // to recompute it.
        EXPECT_EQ(fields["username"], "Mufasa");
        EXPECT_EQ(fields["realm"], "http-auth@example.org");
        EXPECT_EQ(fields["uri"], "/dir/index.html");
        EXPECT_EQ(fields["qop"], "auth");
        // The count goes out as eight hex digits, so 1 is "00000001".
        EXPECT_EQ(fields["nc"], "00000001");
        EXPECT_EQ(fields["cnonce"], "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
        EXPECT_EQ(fields["opaque"], "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS");
        EXPECT_EQ(fields["response"], row.response);
    }
}

// Fixes what the reader does with untidy input: it keeps the challenges and parameters it could
// read and drops the rest without throwing.
TEST(DigestChallenges, AreReadAsCamerasWriteThem)
{
    // A comma separates both parameters and challenges, so "Digest nonce=n, Basic realm=x" can
    // only be split by looking at what follows it. Scheme names keep their case, parameter names
    // come out in lower case, values stay as written. The literal with \x01 is cut in two because
    // "b" would otherwise be read as part of the hex escape.
    const struct {
        const char* name;
        std::vector<std::string> fields;
        std::string expected;
    } rows[] = {
        {"two schemes in one field, a comma and a quote inside quotes",
         {R"(Digest realm="cam, 1", nonce="a\"b", qop="auth,auth-int", Basic realm="x")"},
         "Digest realm=[cam, 1] nonce=[a\"b] qop=[auth,auth-int] | Basic realm=[x]"},
        {"one field a scheme", {"Basic realm=\"x\"", "Digest nonce=abc, stale=TRUE"},
         "Basic realm=[x] | Digest nonce=[abc] stale=[TRUE]"},
        {"names in capitals, blanks around the equals sign", {"DIGEST  REALM = \"r\" ,NONCE=n1"},
         "DIGEST realm=[r] nonce=[n1]"},
        {"a scheme with a token68", {"Negotiate YII+/w==, Digest nonce=\"n\""}, "Negotiate | Digest nonce=[n]"},
        {"a scheme alone", {"NTLM"}, "NTLM"},
        {"an unended quote keeps what came before", {"Digest realm=\"r\", nonce=\"n"}, "Digest realm=[r]"},
        {"a control character ends the field", {"Digest nonce=\"a\x01" "b\", realm=\"r\"", "Basic"},
         "Digest | Basic"},
        {"nonsense", {"=\"\", ,,"}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(words(onvif::readChallenges(row.fields)), row.expected) << row.name;
}

// The order of preference: SHA-256 before MD5, then auth before auth-int, whatever order the
// camera lists them in. Other schemes do not matter as long as there is a Digest to answer.
TEST(DigestChoice, TakesTheStrongestOrSaysWhatTheCameraAsks)
{
    // When nothing can be answered, the message names the obstacle. With Digest of an unknown
    // algorithm beside Basic, it is the Digest one that is told.
    const struct {
        const char* name;
        std::vector<std::string> fields;
        std::string expected; // the choice's description, or a piece of the failure
    } rows[] = {
        {"SHA-256 over MD5 whatever the order", {"Digest nonce=a, algorithm=MD5", "Digest nonce=b, algorithm=SHA-256"},
         "SHA-256, no qop"},
        {"no algorithm named is MD5", {"Digest nonce=a, qop=\"auth-int\""}, "MD5, qop auth-int"},
        {"auth before auth-int", {"Digest nonce=a, qop=\"auth-int, auth\", algorithm=\"sha-256-sess\""},
         "sha-256-sess, qop auth"},
        {"Digest among others", {"Basic realm=x, Digest nonce=a, algorithm=MD5-sess, qop=auth"}, "MD5-sess, qop auth"},
        {"only Basic", {"Basic realm=\"camera\""},
         "no login possible: the camera asks for HTTP Basic, which is not sent: it would carry the password readable"},
        {"another scheme", {"Negotiate"}, "no login possible: the camera asks for HTTP Negotiate, which the client "
                                          "does not speak"},
        {"Digest of another algorithm", {"Digest nonce=a, algorithm=SHA-512-256", "Basic realm=x"},
         "no login possible: the camera asks for HTTP Digest with SHA-512-256, which the client does not speak"},
        {"Digest of another qop", {"Digest nonce=a, qop=\"auth-conf\""},
         "no login possible: the camera asks for HTTP Digest with qop auth-conf, which the client does not speak"},
        {"Digest without a nonce", {"Digest realm=x"},
         "no login possible: the camera's HTTP Digest challenge carries no nonce"},
        {"nothing readable", {"\"\""}, "no login possible: the camera's WWW-Authenticate names no login"},
    };
    // A row that expects a failure cannot pass by a choice being made, since its text would then
    // be compared with the whole description; the same holds the other way round through the
    // cause.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            EXPECT_EQ(onvif::chooseDigest(onvif::readChallenges(row.fields)).description(), row.expected);
        } catch (const OnvifFailure& failure) {
            EXPECT_EQ(failure.cause(), Cause::UnsupportedLogin);
            EXPECT_NE(std::string(failure.what()).find(row.expected), std::string::npos) << failure.what();
        }
    }
}

// The scripted camera's check against a peer: curl's Digest answers pass it.
TEST(DigestCheck, TakesCurlsAnswers)
{
    // Guards the other tests: if DigestCheck itself computed wrongly, it and the client could be
    // wrong in the same way. curl is an independent implementation.
    for (const std::string algorithm : {"MD5", "SHA-256"}) {
        SCOPED_TRACE(algorithm);
        const DigestCheck check(algorithm, "root", "wren");
        // Not empty from the start, so the test fails if the second request never comes.
        std::string verdict = "not asked";
        // Answers are given in order: the first request, without a login, gets the challenge, the
        // second is checked.
        RawServer camera(std::vector<RawServer::Answer>{
            [&](const std::string&) { return answerWith("401 Unauthorized", {{"WWW-Authenticate", check.challenge("n-1")}}, ""); },
            [&](const std::string& request) {
                verdict = check.verify(request, "n-1", 1);
                return httpAnswer("200 OK", "fine");
            }});
        const std::string command = "curl -s -o /dev/null --digest -u root:wren --data x http://127.0.0.1:"
            + std::to_string(camera.port()) + "/onvif/device_service";
        // system() waits for curl, and curl waits for the second answer, which is made after
        // verdict is set; so verdict can be read below. A missing curl gives a status other than 0
        // and stops the test here.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(verdict, "");
    }
}

// One request of a scripted Digest camera: what it expects of the request
// and what it answers.
struct Step {
    // Challenge answers 401 with a nonce; Accept checks the login and answers with profiles;
    // Refuse checks it and answers 401 all the same, with the nonce just used.
    enum Kind { Challenge, Accept, Refuse } kind;
    std::string nonce;     // of the challenge sent, or expected in the answer
    // Left at 0 for a challenge that is not stale, where the script checks no login.
    unsigned count = 0;    // the nonce count expected
    bool stale = false;    // Challenge: the nonce given is new, the answer was right
};

// One scripted camera and the calls made to it. The steps must cover every round trip of those
// calls, because the test compares their number with the requests received.
struct LoginRow {
    std::string name;
    std::string algorithm;
    std::vector<Step> steps;
    // Smaller than the number of steps, since a challenged call takes more than one round trip.
    int calls;                           // GetProfiles in a row
    bool token = false;                  // the camera checks the UsernameToken as well
    std::optional<std::string> failure = {}; // a piece of the last call's failure
};

void PrintTo(const LoginRow& row, std::ostream* out)
{
    *out << row.name;
}

// Checks each request as the step says and keeps what was wrong.
std::vector<RawServer::Answer> script(const DigestCheck& check, const std::vector<Step>& steps, bool token,
                                      std::shared_ptr<std::vector<std::string>> wrong)
{
    // One token checker shared by all the answers, so it sees every token of the run and not just
    // one.
    auto tokens = std::make_shared<UsernameTokenCheck>("root", "wren");
    std::vector<RawServer::Answer> answers;
    // Each answer holds its own copies of steps, i and the shared pointers, but refers to check,
    // which therefore has to outlive the server.
    for (std::size_t i = 0; i < steps.size(); ++i)
        answers.push_back([=, &check](const std::string& request) {
            const Step& step = steps[i];
            // Notes the fault and carries on: the camera still answers as scripted, and the test
            // sees everything that went wrong at the end.
            const auto note = [&](const std::string& what) { wrong->push_back("request " + std::to_string(i + 1) + ": " + what); };
            if (step.kind == Step::Challenge) {
                // The nonce to check with is taken from the request, because step.nonce is already
                // the new one: in the step {Challenge, "n-2", 2, true} the request still answers
                // n-1, with count 2.
                if (step.stale && !headerOf(request, "Authorization").empty())
                    if (const std::string why = check.verify(request, DigestCheck::fields(request)["nonce"], step.count); !why.empty())
                        note(why);
                // Basic offered too, in a field of its own before Digest's.
                return answerWith("401 Unauthorized",
                                  {{"WWW-Authenticate", "Basic realm=\"" + DigestCheck::Realm + "\""},
                                   {"WWW-Authenticate", check.challenge(step.nonce, step.stale)}},
                                  "<html>401</html>");
            }
            // Accept and Refuse both get here: a refusal only means something if the answer
            // refused was right.
            if (const std::string why = check.verify(request, step.nonce, step.count); !why.empty())
                note(why);
            if (token) {
                try {
                    // The checker throws when it refuses a token; caught here, so that it becomes
                    // a note like the others and does not leave the answer function.
                    tokens->check(soapOf(request).header);
                } catch (const std::exception& refused) {
                    note(std::string("token: ") + refused.what());
                }
            }
            // The same nonce and no stale, which tells the client that its login is wrong and that
            // trying again is pointless.
            if (step.kind == Step::Refuse)
                return answerWith("401 Unauthorized", {{"WWW-Authenticate", check.challenge(step.nonce)}}, "");
            return Profiles;
        });
    return answers;
}

std::vector<LoginRow> loginRows()
{
    using S = Step;
    // Three calls in four requests: the first call is challenged and answers with count 1, the
    // next two send the login straight away with 2 and 3.
    const std::vector<Step> rising = {{S::Challenge, "n-1"}, {S::Accept, "n-1", 1}, {S::Accept, "n-1", 2},
                                      {S::Accept, "n-1", 3}};
    // The names become test names, so they must be unique and hold only letters, digits or
    // underscores. StaleForever shows the limit: the first request carries no answer, the next
    // four each do, and after the fourth is challenged the call fails. Every nonce there is new,
    // so the count is 1 each time.
    return {
        {"Md5CountsTheNonceAcrossCalls", "MD5", rising, 3},
        {"Sha256CountsTheNonceAcrossCalls", "SHA-256", rising, 3},
        {"Md5SessionAnswered", "MD5-sess", rising, 3},
        {"DigestAndTokenBoth", "SHA-256", rising, 3, true},
        // The second call's answer was right but its nonce old: the new one
        // is answered at once, counted from 1, and the call succeeds.
        {"StaleNonceAnsweredAgain", "MD5",
         {{S::Challenge, "n-1"}, {S::Accept, "n-1", 1}, {S::Challenge, "n-2", 2, true}, {S::Accept, "n-2", 1},
          {S::Accept, "n-2", 2}},
         3},
        // A camera that changed its nonce without saying stale gets one
        // answer to the new challenge.
        {"NewNonceWithoutStaleAnsweredOnce", "MD5",
         {{S::Challenge, "n-1"}, {S::Accept, "n-1", 1}, {S::Challenge, "n-2"}, {S::Accept, "n-2", 1}}, 2},
        {"RefusedAfterARightAnswer", "SHA-256", {{S::Challenge, "n-1"}, {S::Refuse, "n-1", 1}}, 1, false,
         "failed: not authorised (the camera refused the HTTP Digest login)"},
        {"StaleForever", "MD5",
         {{S::Challenge, "n-1"}, {S::Challenge, "n-2", 1, true}, {S::Challenge, "n-3", 1, true},
          {S::Challenge, "n-4", 1, true}, {S::Challenge, "n-5", 1, true}},
         1, false, "failed: not authorised (the camera challenged 4 HTTP Digest answers in a row)"},
    };
}

// Has no state of its own; it only lets the rows be run as separate tests.
class DigestLogin : public testing::TestWithParam<LoginRow> {};

TEST_P(DigestLogin, AnswersEachChallengeAsTheCameraChecksIt)
{
    const LoginRow& row = GetParam();
    // Declared before the camera, whose answers refer to it, so it is destroyed after the camera.
    const DigestCheck check(row.algorithm, "root", "wren");
    // Shared with the camera's answers, which write to it while the calls run; it is read once the
    // calls are over.
    auto wrong = std::make_shared<std::vector<std::string>>();
    RawServer camera(script(check, row.steps, row.token, wrong));
    OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
    std::vector<OnvifExchange> trace;
    client.setObserver([&](const OnvifExchange& exchange) { trace.push_back(exchange); });

    std::string failure;
    // The calls use one client, because the nonce and its count have to carry over from one to the
    // next. A failure in any call stays in `failure`, so rows that expect none also notice an
    // early one.
    for (int call = 0; call < row.calls; ++call) {
        try {
            client.profiles();
        } catch (const OnvifFailure& refused) {
            failure = refused.what();
            EXPECT_EQ(refused.cause(), Cause::NotAuthorised);
            EXPECT_EQ(refused.operation(), "GetProfiles");
        }
    }
    // Catches both a retry too many and a login the client did not reuse, which would cost another
    // challenge.
    EXPECT_EQ(camera.requests().size(), row.steps.size());
    EXPECT_TRUE(wrong->empty()) << testing::PrintToString(*wrong);
    if (row.failure)
        EXPECT_NE(failure.find(*row.failure), std::string::npos) << failure;
    else
        EXPECT_EQ(failure, "");

    // Each round trip told, a challenge as asked again; the answer's
    // hashes written as ***, never as they went.
    ASSERT_EQ(trace.size(), row.steps.size());
    // What the camera really received, in the same order as the trace; the equal sizes asserted
    // above make the common index valid.
    const std::vector<std::string> requests = camera.requests();
    for (std::size_t i = 0; i < trace.size(); ++i) {
        // The last request is left out: when it is a challenge, as in StaleForever, the call ends
        // in failure and is not asked again.
        if (row.steps[i].kind == Step::Challenge && i + 1 < trace.size()) {
            EXPECT_EQ(trace[i].outcome.rfind("asked again: the camera asks for HTTP Digest (", 0), 0u) << trace[i].outcome;
        }
        auto sent = DigestCheck::fields(requests[i]);
        // The first request goes out before any challenge and carries no login, so there is
        // nothing to hide in it.
        if (sent.empty())
            continue;
        EXPECT_NE(trace[i].request.find("Authorization: Digest username=\"root\""), std::string::npos);
        EXPECT_NE(trace[i].request.find("response=\"***\""), std::string::npos) << trace[i].request;
        EXPECT_NE(trace[i].request.find("cnonce=\"***\""), std::string::npos) << trace[i].request;
        // The true hashes are taken from the received request and looked for in the trace, so a
        // hash leaking anywhere in the text is found, not only in its own parameter. The password
        // must not appear either.
        for (const std::string& secret : {sent["response"], sent["cnonce"], std::string("wren")})
            EXPECT_EQ(trace[i].request.find(secret), std::string::npos) << secret;
    }
}

// Without the name function the tests would be numbered, and a failure would not say which camera
// it was.
INSTANTIATE_TEST_SUITE_P(ScriptedCameras, DigestLogin, testing::ValuesIn(loginRows()),
                         [](const testing::TestParamInfo<LoginRow>& info) { return info.param.name; });

// 401s the client cannot answer: each fails at once, saying why, in one
// round trip.
TEST(Unanswerable401, FailsSayingWhatTheCameraAsks)
{
    // The cause separates two cases: UnsupportedLogin when the camera names a scheme the client
    // will not use, NotAuthorised when it names none. In the second case a SOAP fault in the body,
    // if there is one, supplies the reason.
    const struct {
        const char* name;
        std::string answer;
        Cause cause;
        std::string piece;
    } rows[] = {
        {"only Basic", answerWith("401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"cam\""}}, ""),
         Cause::UnsupportedLogin,
         "GetProfiles at 127.0.0.1:{port} failed: no login possible: the camera asks for HTTP Basic, which is not "
         "sent: it would carry the password readable"},
        {"no WWW-Authenticate", answerWith("401 Unauthorized", {}, ""), Cause::NotAuthorised,
         "failed: not authorised (HTTP status 401 without a SOAP fault, naming no login scheme)"},
        {"no WWW-Authenticate but a fault",
         answerWith("401 Unauthorized", {}, fault12("env:Sender", "ter:NotAuthorized", "Sender not authorized")),
         Cause::NotAuthorised, "failed: not authorised (SOAP fault env:Sender / ter:NotAuthorized"},
        {"another scheme", answerWith("401 Unauthorized", {{"WWW-Authenticate", "Bearer realm=\"x\""}}, ""),
         Cause::UnsupportedLogin, "no login possible: the camera asks for HTTP Bearer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second answer is bait: a client that tried again would get its profiles and run into
        // the ADD_FAILURE below.
        RawServer camera(std::vector<std::string>{row.answer, Profiles});
        OnvifClient client({"127.0.0.1", camera.port(), "root", "wren"});
        std::string piece = row.piece;
        // The port is known only once the server runs, so the row holds a mark of 6 characters
        // that is replaced here; rows without it stay as they are.
        if (const auto at = piece.find("{port}"); at != std::string::npos)
            piece.replace(at, 6, std::to_string(camera.port()));
        try {
            client.profiles();
            ADD_FAILURE() << "no failure";
        } catch (const OnvifFailure& failure) {
            EXPECT_EQ(failure.cause(), row.cause);
            EXPECT_NE(std::string(failure.what()).find(piece), std::string::npos) << failure.what();
            // A failure's text may be shown or logged, so the password must not be part of it.
            EXPECT_EQ(std::string(failure.what()).find("wren"), std::string::npos);
        }
        // One request means that the client gave up on the 401 itself and did not try a login the
        // camera had not asked for.
        EXPECT_EQ(camera.requests().size(), 1u);
    }
}

} // namespace
