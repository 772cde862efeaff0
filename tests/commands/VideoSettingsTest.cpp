#include "JobConsoleFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

using VideoSettings = JobConsoleFixture;

LoggedRequest::Values after(const LoggedRequest& request, std::size_t blockSize)
{
    return LoggedRequest::Values(request.inner.begin() + static_cast<std::ptrdiff_t>(blockSize), request.inner.end());
}

TEST_F(VideoSettings, WithoutCameraOnlyTheControlMoves)
{
    controls().HScroll1[0]->setValue(10);
    controls().cmbRotation->setCurrentIndex(2);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(controls().lblContrastValue->text().isEmpty());
    EXPECT_EQ(state().commandDoc, nullptr);
    EXPECT_TRUE(player.callsExcept().empty());
}

TEST_F(VideoSettings, AcceptedChangeSendsBothCommandsThenShowsAndApplies)
{
    addCamera();
    controls().HScroll2->setValue(3); // one change: the whole set goes out
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].innerValue("Command"), "SetVideo");
    EXPECT_EQ(after(sent[0], 9), (LoggedRequest::Values{{"Compression", "3"}, {"Rotation", "0"}}));
    EXPECT_EQ(sent[1].innerValue("Command"), "SetQuality");
    EXPECT_EQ(after(sent[1], 9), (LoggedRequest::Values{{"Contrast", "0"}, {"Hue", "0"}, {"Bright", "0"},
                                                         {"Saturation", "0"}, {"Compression", "3"}, {"Rotation", "0"}}));
    EXPECT_EQ(sent[1].innerValue("DeviceNode"), "1");
    EXPECT_EQ(controls().lblQualityValue->text(), "Medium");
    EXPECT_EQ(controls().lblContrastValue->text(), "0");

    const auto calls = player.callsExcept();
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
    controls().cmbRotation->setEditText("Sideways");
    controls().HScroll1[0]->setValue(-5);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].innerValue("Rotation"), "-1");
    EXPECT_EQ(sent[1].innerValue("Contrast"), "-5");
    EXPECT_EQ(controls().lblContrastValue->text(), "-5");
    EXPECT_EQ(player.callsTo(dispid::Contrast).at(0).args, VariantList{std::int16_t{-5}});
}

TEST_F(VideoSettings, RefusedSetVideoStopsBeforeSetQuality)
{
    startJobsim({"--refuse", "SetVideo=W"});
    addCamera();
    controls().HScroll1[1]->setValue(20);
    EXPECT_EQ(commands(), (std::vector<std::string>{"SetVideo"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Warning Message");
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_TRUE(controls().lblHueValue->text().isEmpty());
    EXPECT_TRUE(player.callsExcept().empty());
    EXPECT_EQ(state().commandDoc, nullptr) << "a refusal releases the command document";
}

TEST_F(VideoSettings, RefusedSetQualityLeavesLabelsAndPlayer)
{
    startJobsim({"--refuse", "SetQuality=E"});
    addCamera();
    controls().HScroll1[2]->setValue(30);
    EXPECT_EQ(commands(), (std::vector<std::string>{"SetVideo", "SetQuality"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error Message");
    EXPECT_TRUE(controls().lblBrightValue->text().isEmpty());
    EXPECT_TRUE(player.callsExcept().empty());
}

TEST_F(VideoSettings, ConfirmationsAreShownAndCountAsAccepted)
{
    startJobsim({"--refuse", "SetVideo=M", "--refuse", "SetQuality=M"});
    addCamera();
    controls().HScroll1[3]->setValue(40);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].title, "Confirm Message");
    EXPECT_EQ(dialogs.boxes[1].title, "Confirm Message");
    EXPECT_EQ(controls().lblSaturationValue->text(), "40");
    EXPECT_EQ(player.callsTo(dispid::Saturation).size(), 1u);
}

TEST_F(VideoSettings, QueryQualityWithoutCameraComposesButSendsNothing)
{
    state().lastReply = "earlier";
    controls().cmdQueryQuality->click();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(state().lastReply, "");
    ASSERT_NE(state().commandDoc, nullptr);
    const std::string composed = state().commandDoc->GetXml();
    EXPECT_NE(composed.find("<CameraType>53</CameraType>"), std::string::npos) << composed;
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(VideoSettings, QueryQualityShowsWhatTheDeviceReportedWithoutMovingTheBars)
{
    addCamera();
    controls().txtDeviceKey->setText("99");
    controls().cmdQueryQuality->click();
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].innerValue("DeviceNode"), "<absent>");
    ASSERT_FALSE(sent[0].inner.empty());
    EXPECT_EQ(sent[0].inner.back(), (std::pair<std::string, std::string>{"CameraType", "99"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Information);
    EXPECT_NE(dialogs.boxes[0].text.find("Contrast"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(controls().HScroll2->value(), 5);
    EXPECT_EQ(commands().size(), 1u) << "nothing further sent";
}

} // namespace
