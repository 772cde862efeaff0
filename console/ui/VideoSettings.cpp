/*
 * Turns the picture controls into a VideoValues set and passes it to VideoCommands, whichever
 * control changed. The labels beside the bars are refreshed by callback once the device has
 * accepted both commands, so a refused change leaves them as they were.
 */
#include "VideoSettings.h"

#include "Failure.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <string>

int VideoSettings::rotationIndex() const
{
    const QComboBox* rotation = picture_.cmbRotation;
    const int selected = rotation->currentIndex();
    // An editable list may keep its index while other text is typed, so the index alone proves
    // nothing: with entry 1 selected and different text typed over it, the result is -1.
    if (selected < 0 || rotation->currentText() != rotation->itemText(selected))
        return -1;
    return selected;
}

void VideoSettings::loadQualityNames()
{
    qualityNames_ = {"", "Very Low", "Low", "Medium", "High", "Very High"};
}

void VideoSettings::HScroll1_Change(int /*Index*/) { ApplyVideoSettings(); }

VideoValues VideoSettings::shown() const
{
    const PicturePanel& c = picture_;
    // The order is that of the fields in VideoValues; reordering either side would swap settings
    // without a compile error.
    return {c.HScroll1[0]->value(), c.HScroll1[1]->value(), c.HScroll1[2]->value(),
            c.HScroll1[3]->value(), c.HScroll2->value(),    rotationIndex()};
}

void VideoSettings::ApplyVideoSettings()
{
    commands_.apply([this] { return shown(); }, [this] { RefreshValueLabels(); });
}

void VideoSettings::RefreshValueLabels()
{
    const PicturePanel& c = picture_;
    QLabel* const labels[] = {c.lblContrastValue, c.lblHueValue, c.lblBrightValue, c.lblSaturationValue};
    for (int i = 0; i < 4; ++i)
        labels[i]->setText(QString::number(c.HScroll1[i]->value()));
    const int level = c.HScroll2->value();
    // Position 0 exists but names no level, so it is refused too; level 3 gives "Medium". The four
    // bar labels are already set when this throws.
    if (level < 1 || level > 5)
        throw Failure(failure_text::SubscriptOutOfRange);
    c.lblQualityValue->setText(QString::fromStdString(qualityNames_[static_cast<std::size_t>(level)]));
}

void VideoSettings::cmdQueryQuality_Click() { commands_.queryQuality(txtDeviceKey_->text().toStdString()); }
