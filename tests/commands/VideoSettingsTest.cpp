/*
 * Checks how a change to the picture controls becomes commands to the device. One moved bar or
 * picked rotation sends the whole set as SetVideo and then SetQuality; once both are accepted, the
 * labels are filled and the player gets the values. A refusal ends the sequence before labels and
 * player are touched. Querying the quality is a separate path that shows the answer in a box and
 * moves no bar. Without a current camera nothing is sent on either path.
 */
#include "JobConsoleFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>

namespace {

using VideoSettings = JobConsoleFixture;

// Drops the leading camera block (9 entries in these tests) so that only the command's own values
// are compared. The request must hold at least blockSize entries, or the iterator passes the end.
LoggedRequest::Values after(const LoggedRequest& request, std::size_t blockSize)
{
    return LoggedRequest::Values(request.inner.begin() + static_cast<std::ptrdiff_t>(blockSize), request.inner.end());
}

TEST_F(VideoSettings, WithoutCameraOnlyTheControlMoves)
{
    controls().picture.HScroll1[0]->setValue(10);
    controls().picture.cmbRotation->setCurrentIndex(2);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(controls().picture.lblContrastValue->text().isEmpty());
    EXPECT_FALSE(form->messenger().holdsCommandDocument());
    EXPECT_TRUE(player.callsExcept().empty());
}

TEST_F(VideoSettings, AcceptedChangeSendsBothCommandsThenShowsAndApplies)
{
    addCamera();
    // Has to differ from the bar's starting value of 5, because a QScrollBar signals only real
    // changes.
    controls().picture.HScroll2->setValue(3); // one change: the whole set goes out
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].innerValue("Command"), "SetVideo");
    EXPECT_EQ(after(sent[0], 9), (LoggedRequest::Values{{"Compression", "3"}, {"Rotation", "0"}}));
    EXPECT_EQ(sent[1].innerValue("Command"), "SetQuality");
    EXPECT_EQ(after(sent[1], 9), (LoggedRequest::Values{{"Contrast", "0"}, {"Hue", "0"}, {"Bright", "0"},
                                                         {"Saturation", "0"}, {"Compression", "3"}, {"Rotation", "0"}}));
    EXPECT_EQ(sent[1].innerValue("DeviceNode"), "1");
    EXPECT_EQ(controls().picture.lblQualityValue->text(), "Medium");
    EXPECT_EQ(controls().picture.lblContrastValue->text(), "0");

    const auto calls = player.callsExcept();
    // The five picture values come first, then Playing goes false and true, so playback restarts
    // with them set. Index 4 is Compression, passed as a 16-bit integer.
    const DispId order[] = {dispid::Contrast, dispid::Hue, dispid::Brightness, dispid::Saturation, dispid::Compression,
                            dispid::Playing, dispid::Playing};
    ASSERT_EQ(calls.size(), std::size(order));
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].id, order[i]) << i;
    EXPECT_EQ(calls[4].args, VariantList{std::int16_t{3}});
    EXPECT_EQ(calls[5].args, VariantList{false});
    EXPECT_EQ(calls[6].args, VariantList{true});
}

TEST_F(VideoSettings, NegativeContrastAndTypedRotation)
{
    addCamera();
    // Text that matches no entry is sent as rotation -1. Typing sends nothing by itself, so the
    // bar below triggers the set.
    controls().picture.cmbRotation->setEditText("Sideways");
    controls().picture.HScroll1[0]->setValue(-5);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].innerValue("Rotation"), "-1");
    EXPECT_EQ(sent[1].innerValue("Contrast"), "-5");
    EXPECT_EQ(controls().picture.lblContrastValue->text(), "-5");
    EXPECT_EQ(player.callsTo(dispid::Contrast).at(0).args, VariantList{std::int16_t{-5}});
}

// A pick through the list's own popup, as the tester makes it.
void pick(QComboBox* list, int index)
{
    QCoreApplication::processEvents(); // a pick comes in an event of its own
    list->showPopup();
    list->view()->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
}

// QComboBox reports a pick of the current entry by activated alone, a change of index by code by
// currentIndexChanged alone, and a pick of another entry by both. Each must lead to one SetVideo
// and one SetQuality, so the third step would expose a set sent twice.
TEST_F(VideoSettings, EveryPickOfARotationSendsTheSetOnce)
{
    addCamera();
    QComboBox* rotation = controls().picture.cmbRotation;
    rotation->setEditText("Sideways");
    EXPECT_TRUE(requests().empty()) << "typing selects nothing";
    struct Step {
        const char* name;
        int entry;
        const char* sent;
    };
    const Step steps[] = {
        {"the entry selected before the typing", 0, "0"},
        {"the same entry again", 0, "0"},
        {"another entry", 2, "2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Empties the log so that commands() holds this step alone.
        forget();
        pick(rotation, step.entry);
        EXPECT_EQ(commands(), (std::vector<std::string>{"SetVideo", "SetQuality"}));
        ASSERT_FALSE(requests().empty());
        EXPECT_EQ(requests()[0].innerValue("Rotation"), step.sent);
    }
    forget();
    rotation->setCurrentIndex(3);
    EXPECT_EQ(commands(), (std::vector<std::string>{"SetVideo", "SetQuality"})) << "a selection by code runs it too";
}

TEST_F(VideoSettings, RefusalsAndConfirmationsOfTheTwoCommands)
{
    struct Box {
        const char* title;
        BoxIcon icon;
    };
    struct Case {
        const char* name;
        std::vector<std::string> jobsimOptions;
        std::vector<std::string> sent;
        std::vector<Box> boxes;
        bool applied; // values shown beside the bars and given to the player
    };
    // M is a confirmation, so both commands go through and two boxes appear. W on SetVideo keeps
    // SetQuality from being sent; E on SetQuality comes after SetVideo was accepted, yet still
    // keeps the new values from labels and player.
    const Case cases[] = {
        {"refused SetVideo stops before SetQuality", {"--refuse", "SetVideo=W"}, {"SetVideo"},
         {{"Warning Message", BoxIcon::Exclamation}}, false},
        {"refused SetQuality leaves labels and player", {"--refuse", "SetQuality=E"}, {"SetVideo", "SetQuality"},
         {{"Error Message", BoxIcon::Critical}}, false},
        {"confirmations are shown and count as accepted",
         {"--refuse", "SetVideo=M", "--refuse", "SetQuality=M"}, {"SetVideo", "SetQuality"},
         {{"Confirm Message", BoxIcon::Information}, {"Confirm Message", BoxIcon::Information}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startJobsim(c.jobsimOptions);
        addCamera();
        // This bar is the hue, which SetVideo does not carry; that command still goes first, and
        // its refusal blocks the hue too.
        controls().picture.HScroll1[1]->setValue(20);
        EXPECT_EQ(commands(), c.sent);
        ASSERT_EQ(dialogs.boxes.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(dialogs.boxes[i].title, c.boxes[i].title);
            EXPECT_EQ(dialogs.boxes[i].icon, c.boxes[i].icon);
        }
        EXPECT_EQ(controls().picture.lblHueValue->text(), c.applied ? "20" : "");
        EXPECT_EQ(player.callsTo(dispid::Hue).size(), c.applied ? 1u : 0u);
        // A refusal releases the command document.
        EXPECT_EQ(form->messenger().holdsCommandDocument(), c.applied);
    }
}

TEST_F(VideoSettings, QueryQualityWithoutCameraComposesButSendsNothing)
{
    addCamera();
    ASSERT_FALSE(form->messenger().lastReply().empty());
    player.camera.clear();
    controls().picture.cmdQueryQuality->click();
    EXPECT_TRUE(requests().empty());
    // The click empties the earlier reply although nothing is sent, and the composed document
    // stays held.
    EXPECT_EQ(form->messenger().lastReply(), "");
    ASSERT_TRUE(form->messenger().holdsCommandDocument());
    const std::string composed = form->messenger().commandDocument().GetXml();
    EXPECT_NE(composed.find("<CameraType>53</CameraType>"), std::string::npos) << composed;
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(VideoSettings, QueryQualityShowsWhatTheDeviceReportedWithoutMovingTheBars)
{
    addCamera();
    // Changed after the camera was added, so finding 99 as CameraType shows that the field is read
    // at the click. This command carries no DeviceNode; CameraType comes last.
    controls().camera.txtDeviceKey->setText("99");
    controls().picture.cmdQueryQuality->click();
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].innerValue("DeviceNode"), "<absent>");
    ASSERT_FALSE(sent[0].inner.empty());
    EXPECT_EQ(sent[0].inner.back(), (std::pair<std::string, std::string>{"CameraType", "99"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Information);
    EXPECT_NE(dialogs.boxes[0].text.find("Contrast"), std::string::npos) << dialogs.boxes[0].text;
    // The report goes only into the box. A moved bar would send the set again, which the count of
    // one command below rules out.
    EXPECT_EQ(controls().picture.HScroll2->value(), 5);
    EXPECT_EQ(commands().size(), 1u) << "nothing further sent";
}

} // namespace
