// The WS-Security UsernameToken camsim checks on every call but those open
// before login (a request without any login is challenged for Digest: the
// login table has it).
#include "CamsimProcess.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Formats the present moment moved by `seconds`, where a negative value lies in the past. The
// default format is the UTC form of a Created time; callers pass another to vary its spelling.
std::string utcIn(int seconds, const char* format = "%Y-%m-%dT%H:%M:%SZ")
{
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[40];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

// The same instant written with a zone two hours east of UTC.
std::string twoHoursEastNow()
{
    // The clock reading is moved two hours ahead and labelled +02:00, which cancels out: 10:00:00Z
    // becomes 12:00:00+02:00. A checker that ignored the zone would see a time two hours in the
    // future.
    const std::time_t when = std::time(nullptr) + 2 * 3600;
    std::tm shifted{};
    gmtime_r(&when, &shifted);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+02:00", &shifted);
    return text;
}

struct Case {
    const char* name;
    Credentials credentials;
    bool accepted;
};

// Starts from the default credentials, which are accepted, and applies one change, so a refusal
// can be put down to that change. The lambdas passed in must capture nothing, or they would not
// convert to a function pointer.
Credentials with(void (*change)(Credentials&))
{
    Credentials credentials;
    change(credentials);
    return credentials;
}

// One camsim serves a whole suite, to avoid a start for each row. gtest counts the parameterised
// tests and the TEST_F below as separate suites, so each of the two gets its own process.
class CamsimCredentials : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { camsim = new CamsimProcess(1); }
    static void TearDownTestSuite() { delete camsim; }
    static inline CamsimProcess* camsim = nullptr;
};

TEST_P(CamsimCredentials, AreCheckedOnEveryCall)
{
    const SoapReply reply =
        onvifCall(camsim->onvifPort(), DeviceService, "<tds:GetDeviceInformation/>", GetParam().credentials);
    if (GetParam().accepted) {
        EXPECT_EQ(reply.status, 200) << reply.body;
        return;
    }
    // As cameras refuse: HTTP 400 and the SOAP fault ter:NotAuthorized.
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.faultSubcode(), "ter:NotAuthorized") << reply.body;
    EXPECT_EQ(reply.text("Value"), "env:Sender");
}

// gtest builds these rows while registering the tests, before any of them runs, so the times from
// utcIn are slightly old when sent. The offsets leave room for that: 120 seconds back must pass,
// while 600 either way must fail.
INSTANTIATE_TEST_SUITE_P(
    Tokens, CamsimCredentials,
    testing::Values(
        Case{"digest", {}, true},
        Case{"text", Credentials::text(), true},
        Case{"digest_with_fraction_of_second", with([](Credentials& c) { c.created = utcIn(0, "%Y-%m-%dT%H:%M:%S.123Z"); }), true},
        Case{"digest_created_in_another_zone", with([](Credentials& c) { c.created = twoHoursEastNow(); }), true},
        Case{"digest_created_a_little_off", with([](Credentials& c) { c.created = utcIn(-120); }), true},
        Case{"digest_wrong_password", with([](Credentials& c) { c.password = "wrenn"; }), false},
        Case{"digest_wrong_user", with([](Credentials& c) { c.user = "admin"; }), false},
        Case{"text_wrong_password", Credentials::text("Wren"), false},
        Case{"created_long_ago", with([](Credentials& c) { c.created = utcIn(-600); }), false},
        Case{"created_in_the_future", with([](Credentials& c) { c.created = utcIn(600); }), false},
        Case{"created_unreadable", with([](Credentials& c) { c.created = "yesterday"; }), false},
        Case{"created_in_year_one", with([](Credentials& c) { c.created = "0001-01-01T00:00:00Z"; }), false},
        Case{"digest_without_created", with([](Credentials& c) { c.created = ""; }), false},
        Case{"nonce_not_base64", with([](Credentials& c) { c.nonce = "not*base64"; }), false},
        Case{"unknown_password_type", with([](Credentials& c) { c.passwordType = "#PasswordHash"; }), false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A request replayed with the same nonce is refused, though its digest is right.
TEST_F(CamsimCredentials, NonceUsedTwiceIsRefused)
{
    Credentials credentials;
    credentials.nonce = "c2LpKPZzt56jNBU8n8tzBV==";
    // Created is fixed along with the nonce, so both calls carry the same values. It is also
    // current, which rules out age as the reason for the second refusal.
    credentials.created = utcIn(0);
    // This call must succeed first: it shows that the credentials are good and makes the nonce a
    // used one.
    EXPECT_EQ(onvifCall(camsim->onvifPort(), DeviceService, "<tds:GetDeviceInformation/>", credentials).status, 200);
    const SoapReply again = onvifCall(camsim->onvifPort(), DeviceService, "<tds:GetDeviceInformation/>", credentials);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.faultSubcode(), "ter:NotAuthorized");
    // A fresh nonce is fine again.
    EXPECT_EQ(onvifCall(camsim->onvifPort(), DeviceService, "<tds:GetDeviceInformation/>").status, 200);
}

} // namespace
