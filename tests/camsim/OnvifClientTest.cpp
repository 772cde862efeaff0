// camsim through an independent ONVIF client, the npm package onvif: it
// connects to each camera with the account, lists the profiles, asks for
// their stream addresses and moves the head; a wrong password is refused.
#include "CamsimProcess.h"
#include "TextOf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs the Node script against one camera and returns the JSON object it prints. The password goes
// into the command between single quotes, so it must not contain one itself.
QJsonObject runClient(int port, const std::string& password)
{
    // Throwing makes the test fail with the way to fetch the package, instead of passing unnoticed
    // or failing later on output that is not JSON.
    if (!std::filesystem::is_directory(ONVIF_CLIENT_MODULES "/onvif"))
        throw std::runtime_error(ONVIF_CLIENT_MODULES "/onvif is missing: ./test.sh fetches the test data "
                                                      "(scripts/test-data.sh)");
    const auto result = [&] {
        const std::string command = std::string("node '" ONVIF_CLIENT_SCRIPT "' '" ONVIF_CLIENT_MODULES "' 127.0.0.1 ")
            + std::to_string(port) + " root '" + password + "'";
        return commandOutput(command);
    }();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(result));
    // Output that is no JSON object is shown as it came. The function still returns then, with an
    // empty object, so the callers' own checks fail too.
    EXPECT_TRUE(document.isObject()) << result;
    return document.object();
}

TEST(OnvifClient, ConnectsListsProfilesAndMovesEachCamera)
{
    CamsimProcess camsim(2);
    for (int camera = 0; camera < 2; ++camera) {
        const QJsonObject result = runClient(camsim.onvifPort(camera), "wren");
        // Stops here because the values below would be missing and only bury the client's own
        // message.
        ASSERT_FALSE(result.contains("error")) << result.value("error").toString().toStdString();
        const QJsonArray profiles = result.value("profiles").toArray();
        ASSERT_EQ(profiles.size(), 2);
        // Sizes are the same on both cameras, but the addresses come from the camera being asked,
        // so an answer from the other one is caught.
        const struct {
            const char* token;
            int width, height;
            std::string uri;
        } expected[] = {{"main", 640, 480, camsim.camera(camera).mainUri},
                        {"sub", 352, 240, camsim.camera(camera).subUri}};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject profile = profiles[i].toObject();
            EXPECT_EQ(profile.value("token").toString().toStdString(), expected[i].token);
            EXPECT_EQ(profile.value("width").toInt(), expected[i].width);
            EXPECT_EQ(profile.value("height").toInt(), expected[i].height);
            EXPECT_TRUE(profile.value("ptz").toBool());
            EXPECT_EQ(profile.value("uri").toString().toStdString(), expected[i].uri);
        }
        // Absolute to (0.5, -0.25, 0.5), then relative by (-0.25, +0.5, -0.25).
        const QJsonArray moves = result.value("moves").toArray();
        ASSERT_EQ(moves.size(), 2);
        // The second row is the first plus the relative step: 0.5 - 0.25, -0.25 + 0.5 and 0.5 -
        // 0.25, each 0.25. These fractions are exact in binary, and none is 0, which is what a
        // missing key would read as.
        const double ends[2][3] = {{0.5, -0.25, 0.5}, {0.25, 0.25, 0.25}};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject at = moves[i].toObject();
            EXPECT_DOUBLE_EQ(at.value("x").toDouble(), ends[i][0]);
            EXPECT_DOUBLE_EQ(at.value("y").toDouble(), ends[i][1]);
            EXPECT_DOUBLE_EQ(at.value("zoom").toDouble(), ends[i][2]);
        }
    }
}

// The text compared is the one the client reports, so this also shows that it recognised the
// answer as a SOAP fault and not as a broken connection.
TEST(OnvifClient, WrongPasswordGetsTheAuthorisationFault)
{
    CamsimProcess camsim(1);
    const QJsonObject result = runClient(camsim.onvifPort(), "not-wren");
    EXPECT_EQ(result.value("error").toString().toStdString(), "ONVIF SOAP Fault: Sender not authorized");
}

} // namespace
