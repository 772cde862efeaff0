/*
 * Drives the console's add-camera button with a recording player and a job server process, then
 * checks the AddCamera call, the device context and the preset list. The fixture opens the window
 * and types the job server's port; each test changes fields, clicks through addCamera() and reads
 * player.calls, dialogs.boxes and form->camera(). The add runs in a fixed order: the player is
 * emptied, the fields are converted, the camera is added, then the job server is asked. Where it
 * stops decides whether the context holds the old device or the new one.
 */
#include "ConsoleFixture.h"
#include "JobsimProcess.h"
#include "LoopbackPort.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class CameraAdd : public ConsoleFixture {
public:
    // The window must be open before the port can be typed into its field. The clear comes last,
    // so whatever the player recorded while the window opened is not counted.
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        openConsole();
        controls().server.txtServerPort->setText(QString::number(jobsim.port()));
        player.clear();
    }
    // Clears the player first, so calls.front() is the first call of this click. Message boxes are
    // not cleared, so a test that adds twice must empty dialogs.boxes itself.
    void addCamera()
    {
        player.clear();
        controls().camera.cmdAddCam->click();
    }
    // Built with the fixture, so it exists before SetUp() reads its port. googletest makes a new
    // fixture for each test, so tests do not share it.
    JobsimProcess jobsim;
};

struct ConnectCase {
    const char* name;
    int connectType;
    const char* serverPort; // typed; "" leaves the job server's port
    // Checked twice: converted to a number as an AddCamera argument, and unchanged as the text
    // kept in the context.
    const char* port;
    // The first argument of AddCamera. In the rows it is connectType plus one: 0 gives 1, 1 gives
    // 2, 3 gives 4.
    std::int16_t typeNumber;
    std::int32_t expectedServerPort; // 0: the job server's port
    std::int32_t expectedPort;
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class AddCameraArguments : public CameraAdd, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(AddCameraArguments, TwentyTwoArgumentsInOrderAndType)
{
    const ConnectCase& c = GetParam();
    controls().server.ConnectType->setCurrentIndex(c.connectType);
    if (*c.serverPort)
        controls().server.txtServerPort->setText(c.serverPort);
    controls().camera.txtPort->setText(c.port);
    controls().camera.txtDeviceKey->setText("53");
    addCamera();

    const auto adds = player.callsTo(dispid::AddCamera);
    ASSERT_EQ(adds.size(), 1u);
    const VariantList& a = adds[0].args;
    ASSERT_EQ(a.size(), 22u);
    // The rows cannot hold the job server's port, which is known only once the fixture exists, so
    // 0 picks it here. The proxy row gives 6000 instead.
    const std::int32_t serverPort = c.expectedServerPort ? c.expectedServerPort : jobsim.port();
    // A Variant compares its type as well as its value, so a 16-bit 1 does not equal a 32-bit 1
    // and each width here matters. Argument 13 refers to the form's own output value; the cast
    // only serves to build the expected reference.
    const VariantList expected{
        c.typeNumber, std::int16_t{1}, std::string("di_DLinkCam3"), std::int16_t{53}, std::int16_t{100},
        std::int16_t{0}, std::string("127.0.0.1"), serverPort, std::string("127.0.0.1"), c.expectedPort,
        std::int16_t{1}, std::int16_t{3}, Int16Ref{const_cast<std::int16_t*>(&form->camera().addCameraOut())}, std::int16_t{0}, std::int16_t{0},
        std::int16_t{0}, std::int16_t{2}, std::int16_t{0}, std::string("test"), std::string("A3!B1!C1!D1"),
        std::string("root"), std::string("wren")};
    // Both lists hold 22 entries, asserted above for the recorded one, so a[i] stays in range. The
    // message counts from one.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(a[i], expected[i]) << "argument " << i + 1;
    EXPECT_EQ(player.calls.front().id, dispid::RemoveCameras) << "the player is emptied first";
    EXPECT_EQ(form->camera().device().NetworkPort, c.port) << "the context keeps the typed text";
}

// Halves round to the even neighbour: 80.5 gives 80, but 81.5 gives 82. Blanks around a number are
// ignored. Connect type 2 has no row because it makes no AddCamera call; a test below covers it.
INSTANTIATE_TEST_SUITE_P(
    ConnectTypes, AddCameraArguments,
    ::testing::Values(ConnectCase{"ConnectServer", 0, "", "80", 1, 0, 80},
                      ConnectCase{"ConnectCamera", 1, "", "80.5", 2, 0, 80},
                      ConnectCase{"ConnectCameraHalfUp", 1, "", "81.5", 2, 0, 82},
                      ConnectCase{"ConnectCameraBlanks", 1, "", " 80 ", 2, 0, 80},
                      // The proxy's port is fixed: a server port that is no number is never read.
                      ConnectCase{"ConnectProxy", 3, "not a port", "80", 4, 6000, 80}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraAdd, AddRecordsTheDeviceContextAndLoadsThePresetList)
{
    controls().camera.txtDeviceID->setText("7");
    addCamera();
    // The message picks the first box only if there is one, so an unexpected failure shows its
    // text.
    EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text);
    const DeviceContext& d = form->camera().device();
    EXPECT_EQ(d.NodeKey, "A3!B1!C1!D1");
    EXPECT_EQ(d.ServiceID, "V");
    EXPECT_EQ(d.DeviceLib, "di_DLinkCam3");
    EXPECT_EQ(d.NetworkIP, "127.0.0.1");
    EXPECT_EQ(d.NetworkPort, "80");
    EXPECT_EQ(d.DeviceAccount, "root");
    EXPECT_EQ(d.DevicePassword, "wren");
    EXPECT_EQ(d.DeviceNode, "7");
    EXPECT_EQ(controls().presets.cmbPresetNo->count(), 20);
    EXPECT_EQ(controls().presets.cmbPresetNo->currentIndex(), 0);
}

// Each case first adds a good camera, so there is a previous device to keep, and then repeats the
// add with one field spoiled.
TEST_F(CameraAdd, BadFieldEndsTheAddAfterThePlayerWasEmptied)
{
    struct Case {
        const char* name;
        std::function<void(CameraAdd&)> spoil;
    };
    // 70000 is above 32767, the largest signed 16-bit value, and index -1 leaves a combo box with
    // nothing selected.
    const Case cases[] = {
        {"device key over 16 bits", [](CameraAdd& t) { t.controls().camera.txtDeviceKey->setText("70000"); }},
        {"no dome type", [](CameraAdd& t) { t.controls().camera.cboDomeType->setCurrentIndex(-1); }},
        {"port no number", [](CameraAdd& t) { t.controls().camera.txtPort->setText("eighty"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the console again and retyping the port keeps one case's spoiled field out of
        // the next.
        openConsole();
        controls().server.txtServerPort->setText(QString::number(jobsim.port()));
        addCamera();
        const std::string previousKey = form->camera().device().NodeKey;
        ASSERT_EQ(previousKey, "A3!B1!C1!D1");
        // A new node key is typed before the failing add. If the context were written before the
        // fields are converted, it would show A9 instead of the previous key.
        controls().camera.txtNodeKey->setText("A9!B9!C9!D9");
        c.spoil(*this);
        dialogs.boxes.clear();
        addCamera();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Critical);
        EXPECT_TRUE(player.callsTo(dispid::AddCamera).empty());
        EXPECT_EQ(player.calls.front().id, dispid::RemoveCameras);
        EXPECT_EQ(form->camera().device().NodeKey, previousKey) << "the context keeps the previous device";
    }
}

TEST_F(CameraAdd, NoDomeTypeFailsAtItsArgumentWithTypeMismatch)
{
    controls().camera.cboDomeType->setCurrentIndex(-1);
    // Later fields that would fail otherwise: the first bad argument is the one reported.
    controls().camera.txtPort->setText("99999999999");
    // 70000 does not fit 16 bits, and the port above does not fit 32. Neither may hide the missing
    // dome type, which comes earlier among the arguments.
    controls().camera.txtDeviceID->setText("70000");
    addCamera();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Type mismatch");
}

// With connect type 2 the player is still emptied, but nothing is added to it. The later steps
// must not depend on an AddCamera call having been made.
TEST_F(CameraAdd, DispatchAddsNoCameraButStillLoadsPresetsAndRecords)
{
    controls().server.ConnectType->setCurrentIndex(2);
    controls().server.txtServerIP->setText("127.0.0.1");
    addCamera();
    EXPECT_TRUE(player.callsTo(dispid::AddCamera).empty());
    EXPECT_EQ(player.calls.front().id, dispid::RemoveCameras);
    EXPECT_EQ(form->camera().device().NodeKey, "A3!B1!C1!D1");
    EXPECT_EQ(controls().presets.cmbPresetNo->count(), 20);
}

TEST_F(CameraAdd, UnreachableJobServerAfterTheAddStillRecordsTheNewDevice)
{
    // The first add succeeds with another key, so finding the new key at the end proves that the
    // second add wrote it.
    controls().camera.txtNodeKey->setText("OLD");
    addCamera();
    ASSERT_EQ(form->camera().device().NodeKey, "OLD");
    controls().camera.txtNodeKey->setText("A3!B1!C1!D1");
    // Lives until the end of the test, beyond the click that uses its port.
    const RefusingPort refusing;
    controls().server.txtServerPort->setText(QString::number(refusing.port()));
    dialogs.boxes.clear();
    addCamera();
    // One call, not two: addCamera() cleared the record of the first add. It also shows that the
    // failure came after the camera was added.
    EXPECT_EQ(player.callsTo(dispid::AddCamera).size(), 1u);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Critical);
    // The player shows the new camera, so commands must address it.
    EXPECT_EQ(form->camera().device().NodeKey, "A3!B1!C1!D1");
}

} // namespace
