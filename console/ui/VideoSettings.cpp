#include "VideoSettings.h"

#include "DeviceCommandEnvelope.h"
#include "Dialogs.h"
#include "Failure.h"
#include "JobMessenger.h"
#include "MessageDocument.h"
#include "PlayerBinding.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <string>

namespace {
std::string decimal(int value) { return std::to_string(value); }
std::int16_t barValue(const QScrollBar* bar) { return static_cast<std::int16_t>(bar->value()); }
} // namespace

int VideoSettings::rotationIndex() const
{
    const QComboBox* rotation = picture_.cmbRotation;
    const int selected = rotation->currentIndex();
    if (selected < 0 || rotation->currentText() != rotation->itemText(selected))
        return -1;
    return selected;
}

void VideoSettings::loadQualityNames()
{
    qualityNames_ = {"", "Very Low", "Low", "Medium", "High", "Very High"};
}

void VideoSettings::HScroll1_Change(int /*Index*/) { ApplyVideoSettings(); }

void VideoSettings::ApplyVideoSettings()
{
    if (!envelope_.cameraIsCurrent())
        return;
    const PicturePanel& c = picture_;
    const bool videoAccepted = envelope_.send(
        [&] {
            DeviceCommand command = DeviceCommand::standard(envelope_.device(), "SetVideo");
            command.values = {{"Compression", decimal(c.HScroll2->value())}, {"Rotation", decimal(rotationIndex())}};
            return command;
        },
        ReplyHandling::Presented);
    if (!videoAccepted)
        return;
    // The values are read from the controls again: the tester may have moved
    // one while the first reply was shown.
    const bool qualityAccepted = envelope_.send(
        [&] {
            DeviceCommand command = DeviceCommand::standard(envelope_.device(), "SetQuality");
            command.values = {{"Contrast", decimal(c.HScroll1[0]->value())},
                              {"Hue", decimal(c.HScroll1[1]->value())},
                              {"Bright", decimal(c.HScroll1[2]->value())},
                              {"Saturation", decimal(c.HScroll1[3]->value())},
                              {"Compression", decimal(c.HScroll2->value())},
                              {"Rotation", decimal(rotationIndex())}};
            return command;
        },
        ReplyHandling::Presented);
    if (!qualityAccepted)
        return;
    RefreshValueLabels();
    player_.setContrast(barValue(c.HScroll1[0]));
    player_.setHue(barValue(c.HScroll1[1]));
    player_.setBrightness(barValue(c.HScroll1[2]));
    player_.setSaturation(barValue(c.HScroll1[3]));
    player_.setCompression(barValue(c.HScroll2));
    player_.setPlaying(false);
    player_.setPlaying(true);
}

void VideoSettings::RefreshValueLabels()
{
    const PicturePanel& c = picture_;
    QLabel* const labels[] = {c.lblContrastValue, c.lblHueValue, c.lblBrightValue, c.lblSaturationValue};
    for (int i = 0; i < 4; ++i)
        labels[i]->setText(QString::number(c.HScroll1[i]->value()));
    const int level = c.HScroll2->value();
    if (level < 1 || level > 5)
        throw Failure(failure_text::SubscriptOutOfRange);
    c.lblQualityValue->setText(QString::fromStdString(qualityNames_[static_cast<std::size_t>(level)]));
}

void VideoSettings::cmdQueryQuality_Click()
{
    // No guard of its own: without a camera nothing is sent and the stored
    // reply becomes empty.
    envelope_.send(
        [&] {
            DeviceCommand command = DeviceCommand::standard(envelope_.device(), "QueryQuality");
            command.deviceNode.reset();
            command.values = {{"CameraType", txtDeviceKey_->text().toStdString()}};
            return command;
        },
        ReplyHandling::Stored);
    showQueriedQuality();
}

void VideoSettings::showQueriedQuality()
{
    // What the device reported is shown, not applied: moving the bars would
    // send new settings. A refusal carries its reason as attributes.
    const std::string& queried = messenger_.lastReply();
    if (queried.empty())
        return;
    MessageDocument reply;
    reply.LoadXml(queried);
    std::string report;
    for (const auto& listed : {reply.ListAttributes(), reply.ListValues()})
        for (const auto& [name, value] : listed)
            report += name + ": " + value + "\n";
    if (report.empty())
        report = "The device reported no quality values.";
    else
        report.pop_back();
    dialogs_.showMessage(BoxIcon::Information, "Confirm Message", report);
}
