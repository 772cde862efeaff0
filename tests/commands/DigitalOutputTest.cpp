/*
 * Checks what the two digital output buttons send, show and leave alone. Each test adds a camera
 * through the fixture, clicks a button and looks at the logged requests, message boxes, kept reply
 * or state label. The request reuses the camera's data, but the last character of the node key
 * becomes 3 and the device node is 1. Fields and jobsim options are set before addCamera, and the
 * request log then holds only what follows it.
 */
#include "JobConsoleFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using DigitalOutput = JobConsoleFixture;

// The whole block in sending order, since the values are compared entry by entry; only the node
// key and the command vary here. The password is expected masked, as the log shows it.
const LoggedRequest::Values expectedBlock(const std::string& nodeKey, const std::string& command)
{
    return {{"NodeKey", nodeKey},           {"Command", command},         {"ServiceID", "V"},
            {"DeviceLib", "di_DLinkCam3"}, {"NetworkIP", "127.0.0.1"}, {"NetworkPort", "80"},
            {"DeviceAccount", "root"},     {"DevicePassword", "***"},     {"DeviceNode", "1"}};
}

TEST_F(DigitalOutput, WithoutACurrentCameraNothingHappens)
{
    addCamera();
    const std::string earlier = form->messenger().lastReply();
    ASSERT_FALSE(earlier.empty());
    // Taking the camera from the player while the form keeps its fields is what leaves no current
    // camera.
    player.camera.clear();
    controls().player.cmdDOON->click();
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(form->messenger().lastReply(), earlier);
}

TEST_F(DigitalOutput, OnAndOffAddressTheOutputNodeOfTheDevice)
{
    controls().camera.txtDeviceID->setText("7");
    addCamera();
    controls().player.cmdDOON->click();
    controls().player.cmdDOOFF->click();
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].msgtype, "ExecParameter");
    // The device's own channel 7 is not used: the output is channel 1.
    EXPECT_EQ(sent[0].inner, expectedBlock("A3!B1!C1!D3", "SetDOon"));
    EXPECT_EQ(sent[1].inner, expectedBlock("A3!B1!C1!D3", "SetDOoff"));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_NE(form->messenger().lastReply().find("<DigitalOutput>0</DigitalOutput>"), std::string::npos)
        << "the reply to DO OFF is kept";
    EXPECT_EQ(form->camera().device().NodeKey, "A3!B1!C1!D1") << "the context itself is unchanged";
}

TEST_F(DigitalOutput, NodeKeyVariants)
{
    struct Case {
        const char* name;
        const char* nodeKey;
        const char* sent; // nullptr: nothing sent, failure shown
    };
    // The last character is replaced, not the last byte: é takes two bytes in UTF-8, yet Dé
    // becomes D3. A single character becomes 3 alone, and an empty key has nothing to replace, so
    // the click fails without sending.
    const Case cases[] = {
        {"one character", "X", "3"},
        {"last character of several bytes", "A3!B1!C1!Dé", "A3!B1!C1!D3"},
        {"empty", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls().camera.txtNodeKey->setText(QString::fromUtf8(c.nodeKey));
        addCamera();
        const std::string kept = form->messenger().lastReply();
        controls().player.cmdDOON->click();
        const auto sent = requests();
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].innerValue("NodeKey"), c.sent);
            EXPECT_TRUE(dialogs.boxes.empty());
        } else {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text, "Invalid procedure call or argument");
            EXPECT_EQ(form->messenger().lastReply(), kept);
        }
    }
}

TEST_F(DigitalOutput, TheReplyIsShownAsEveryJobsAndTheOutputsStateBesideTheButtons)
{
    struct Case {
        const char* name;
        std::vector<std::string> jobsim;
        const char* press;      // the button's object name
        const char* stateAfter; // what the label beside the buttons says
        const char* boxTitle;   // nullptr: no box
    };
    // A confirmation (M) counts as taken and sets the label, while an error (E) or a warning (W)
    // leaves it empty.
    const Case cases[] = {
        {"on, taken", {}, "cmdDOON", "on", nullptr},
        {"off, taken", {}, "cmdDOOFF", "off", nullptr},
        {"on, taken with a confirmation", {"--refuse", "SetDOon=M"}, "cmdDOON", "on", "Confirm Message"},
        {"on, refused with an error", {"--refuse", "SetDOon=E"}, "cmdDOON", "", "Error Message"},
        {"off, refused with a warning", {"--refuse", "SetDOoff=W"}, "cmdDOOFF", "", "Warning Message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startJobsim(c.jobsim);
        addCamera();
        QLabel* state = controls().player.lblDOState;
        // An earlier case has left on or off in this label, so it must be empty again once the
        // camera is added.
        ASSERT_EQ(state->text(), "") << "nothing known before a switch";
        form->findChild<QPushButton*>(c.press)->click();
        EXPECT_EQ(state->text(), c.stateAfter);
        if (*c.stateAfter) {
            EXPECT_EQ(state->accessibleName(), QString("Digital output: ") + c.stateAfter);
        }
        if (c.boxTitle) {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].title, c.boxTitle);
        } else {
            // The streamed front() is evaluated only when the expectation fails, that is, when a
            // box exists.
            EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
        }
        EXPECT_NE(form->messenger().lastReply().find("<KovMSG"), std::string::npos) << "the reply is kept";
    }
}

} // namespace
