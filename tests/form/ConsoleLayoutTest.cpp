#include "ConsoleFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

// A control's place in twips and the text it shows after start-up.
struct Placed {
    const char* name;
    int left, top, width, height;
    const char* text;
};

QString shownText(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* list = qobject_cast<QComboBox*>(control))
        return list->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    return {};
}

const Placed layout[] = {
    {"txtServerIP", 1380, 150, 1515, 315, "127.0.0.1"},
    {"Label13", 240, 150, 675, 255, "Server"},
    {"txtServerPort", 1380, 562, 1515, 315, "8000"},
    {"Label14", 240, 577, 975, 195, "ServerPort"},
    {"txtDispServerIP", 1380, 974, 1515, 315, "127.0.0.1"},
    {"Label10", 240, 944, 915, 255, "DispServer"},
    {"txtDispServerPort", 1380, 1386, 1515, 315, "8000"},
    {"Label11", 240, 1371, 915, 255, "DispPort"},
    {"ConnectType", 1380, 1800, 1515, 315, "ConnectCamera"},
    {"Label12", 240, 1800, 1095, 255, "ConnectType"},
    {"OptDB(0)", 240, 2220, 1275, 255, "SQL Server"},
    {"OptDB(1)", 240, 2520, 1095, 255, "Access"},
    {"txtDBName", 1320, 2880, 1515, 315, ""},
    {"Label18", 240, 2880, 975, 585, "Access DB Name"},
    {"cmdLoadDevice", 240, 3375, 2685, 495, "Load Device"},
    {"cboDevice", 240, 4080, 2685, 315, ""},
    {"txtDeviceLib", 1380, 4620, 1515, 315, "di_DLinkCam3"},
    {"Label1", 240, 4620, 255, 225, "Lib"},
    {"txtDeviceKey", 1380, 5010, 1500, 315, "53"},
    {"Label3(0)", 240, 5010, 855, 225, "DeviceKey"},
    {"txtDeviceID", 1380, 5385, 1500, 315, "1"},
    {"Label4", 240, 5385, 705, 225, "Channel"},
    {"txtNodeKey", 1380, 5775, 1500, 315, "A3!B1!C1!D1"},
    {"Label8", 240, 5775, 750, 225, "NodeKey"},
    {"cboDomeType", 1380, 6165, 1500, 315, "100"},
    {"Label9", 240, 6165, 525, 225, "DOME"},
    {"cboNTSC", 1380, 6555, 1500, 315, "NTSC"},
    {"Label15", 240, 6555, 585, 225, "Format"},
    {"txtIP", 1380, 6930, 1500, 315, "127.0.0.1"},
    {"Label2", 240, 6930, 165, 225, "IP"},
    {"txtPort", 1380, 7320, 1500, 315, "80"},
    {"Label5", 240, 7320, 330, 225, "Port"},
    {"txtAccount", 1380, 7710, 1500, 315, "root"},
    {"Label6", 240, 7710, 180, 225, "ID"},
    {"txtPwd", 1380, 8100, 1500, 315, "wren"},
    {"Label7", 240, 8100, 840, 225, "Password"},
    {"cmdAddCam", 240, 8640, 2685, 495, "addCam"},
    // Laid out 4320 twips high; the load's choice of NTSC makes the place 240 pixels high.
    {"Framewell1", 3000, 120, 5280, 3600, ""},
    {"cmdPlay", 3000, 4560, 1155, 495, "Play"},
    {"cmdDOON", 4320, 4560, 855, 495, "DO ON"},
    {"cmdDOOFF", 5280, 4560, 855, 495, "DO OFF"},
    {"lblDOState", 6165, 4680, 300, 255, ""},
    {"cmfRefreshLocaleInfo", 6480, 4560, 1695, 495, "Refresh Locale Info"},
    {"chkAudio", 9000, 4680, 855, 255, "Audio"},
    {"chkDecode", 9960, 4680, 1095, 255, "Decode"},
    {"chkTalk", 9120, 120, 1215, 495, "Talk"},
    {"imgUp", 9600, 1080, 300, 255, ""},
    {"imgLeft", 9150, 1455, 270, 285, ""},
    {"imgHome", 9600, 1470, 300, 285, ""},
    {"imgRight", 10050, 1500, 255, 285, ""},
    {"imgDown", 9600, 1980, 300, 210, ""},
    {"imgCruise", 8760, 2460, 480, 210, ""},
    {"imgStop", 9585, 2460, 300, 210, ""},
    {"imgPatrol", 10230, 2460, 510, 210, ""},
    {"cmdZoomIn", 8640, 2880, 975, 495, "ZoomIn"},
    {"cmdZoomOut", 9840, 2880, 975, 495, "ZoomOut"},
    {"cmbSpeed", 9420, 3975, 1590, 330, "0"},
    {"Label17", 8520, 3975, 615, 240, "Speed"},
    {"cmbPresetNo", 4095, 5160, 3300, 315, ""},
    {"lblPresetNo", 3120, 5265, 1575, 315, "預設點位置 :"},
    {"txtPresetName", 4095, 5640, 3300, 315, ""},
    {"lblPresetName", 3120, 5745, 1575, 315, "預設點名稱 :"},
    {"cmdSave", 7440, 5640, 840, 450, "Save"},
    {"cmdRemove", 8400, 5640, 840, 450, "Remove"},
    {"HScroll1(0)", 4095, 6120, 3300, 375, ""},
    {"lblContrast", 3120, 6180, 585, 195, "Contrast"},
    {"lblContrastValue", 7395, 6150, 675, 345, ""},
    {"HScroll1(1)", 4095, 6600, 3300, 375, ""},
    {"lblHue", 3120, 6660, 300, 195, "Hue"},
    {"lblHueValue", 7395, 6600, 675, 345, ""},
    {"HScroll1(2)", 4095, 7080, 3300, 375, ""},
    {"lblBright", 3120, 7140, 405, 195, "Bright"},
    {"lblBrightValue", 7395, 7080, 675, 345, ""},
    {"HScroll1(3)", 4095, 7560, 3300, 375, ""},
    {"lblSaturation", 3120, 7620, 720, 195, "Saturation"},
    {"lblSaturationValue", 7395, 7560, 675, 345, ""},
    {"HScroll2", 4095, 8040, 3300, 375, ""},
    {"lblQuality", 3120, 8100, 900, 195, "Compression"},
    {"lblQualityValue", 7395, 8040, 855, 345, ""},
    {"cmbRotation", 4095, 8520, 3300, 315, "Normal"},
    {"Label3(1)", 3120, 8520, 600, 195, "Rotation"},
    {"cmdQueryQuality", 8040, 8400, 1215, 495, "QueryQuality"},
};

using ConsoleLayout = ConsoleFixture;

TEST_F(ConsoleLayout, EveryControlAtItsPlaceWithItsStartContent)
{
    openConsole();
    EXPECT_EQ(form->windowTitle(), "Zeph");
    EXPECT_EQ(form->size(), QSize(744, 623));
    for (const Placed& p : layout) {
        SCOPED_TRACE(p.name);
        auto* control = form->findChild<QWidget*>(p.name);
        ASSERT_NE(control, nullptr);
        const auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
        const QRect place(px(p.left), px(p.top), px(p.width), px(p.height));
        if (qobject_cast<QLabel*>(control)) {
            // A label may reach further right so its caption reads whole.
            EXPECT_EQ(control->pos(), place.topLeft());
            EXPECT_EQ(control->height(), place.height());
            EXPECT_GE(control->width(), place.width());
        } else {
            EXPECT_EQ(control->geometry(), place);
        }
        EXPECT_EQ(shownText(control), QString::fromUtf8(p.text));
        // Accessibility tools find every control by its name and read a useful one.
        EXPECT_EQ(control->accessibleDescription(), p.name);
        EXPECT_FALSE(control->accessibleName().isEmpty());
    }
}

TEST_F(ConsoleLayout, PictureButtonsSayWhatTheyDoAndButtonsReadAsTheirCaptions)
{
    openConsole();
    const QList<QToolButton*> pictures = form->findChildren<QToolButton*>();
    ASSERT_EQ(pictures.size(), 8);
    for (const QToolButton* picture : pictures) {
        SCOPED_TRACE(picture->objectName().toStdString());
        EXPECT_FALSE(picture->toolTip().isEmpty());
        EXPECT_EQ(picture->toolTip(), picture->accessibleName());
    }
    EXPECT_EQ(controls().motion.imgCruise->toolTip(), "Cruise");

    // The play button's caption changes; what a screen reader reads follows it.
    player.camera = "Front Gate";
    QPushButton* play = controls().player.cmdPlay;
    for (const char* caption : {"Pause", "Play"}) {
        play->click();
        EXPECT_EQ(play->text(), caption);
        EXPECT_EQ(play->accessibleName(), caption);
    }
    for (const QAbstractButton* button : form->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) {
            EXPECT_EQ(button->accessibleName(), button->text()) << button->objectName().toStdString();
        }
}

TEST_F(ConsoleLayout, TextBoxesNameTheirLabelForAccessibility)
{
    openConsole();
    EXPECT_EQ(controls().server.txtServerIP->accessibleName(), "Server");
    EXPECT_EQ(controls().camera.txtDeviceID->accessibleName(), "Channel");
    EXPECT_EQ(controls().camera.txtAccount->accessibleName(), "ID");
}

TEST_F(ConsoleLayout, ControlKindsAndRanges)
{
    openConsole();
    const auto& c = controls();
    EXPECT_EQ(c.camera.txtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(c.camera.txtPwd->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, c.camera.txtPwd),
              '*');
    EXPECT_EQ(c.presets.txtPresetName->maxLength(), 30);
    EXPECT_TRUE(c.picture.cmbRotation->isEditable());
    for (QComboBox* list : {c.server.ConnectType, c.catalogue.cboDevice, c.camera.cboDomeType, c.camera.cboNTSC, c.motion.cmbSpeed, c.presets.cmbPresetNo})
        EXPECT_FALSE(list->isEditable()) << list->objectName().toStdString();
    for (QScrollBar* bar : c.picture.HScroll1) {
        EXPECT_EQ(bar->minimum(), -5);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), 1);
        EXPECT_FALSE(bar->hasTracking());
    }
    EXPECT_EQ(c.picture.HScroll2->minimum(), 1);
    EXPECT_EQ(c.picture.HScroll2->maximum(), 5);
    EXPECT_EQ(c.picture.HScroll2->value(), 5);
    EXPECT_EQ(c.player.cmdPlay->property("tag").toString(), "0");
    EXPECT_EQ(c.motion.imgUp->property("tag").toString(), "NLS_C0578");
    EXPECT_EQ(form->findChild<QLabel*>("lblPresetNo")->property("tag").toString(), "NLS_C0095");
}

TEST_F(ConsoleLayout, PicturesHaveTheirPixelSizes)
{
    openConsole();
    const std::pair<const char*, QSize> pictures[] = {
        {"imgUp", {20, 17}},   {"imgLeft", {18, 19}},   {"imgHome", {20, 19}}, {"imgRight", {17, 19}},
        {"imgDown", {20, 14}}, {"imgCruise", {32, 14}}, {"imgStop", {20, 14}}, {"imgPatrol", {34, 14}}};
    for (const auto& [name, size] : pictures) {
        auto* button = form->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->iconSize(), size) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
}

TEST_F(ConsoleLayout, OptionButtonsFormOneGroup)
{
    openConsole();
    const auto& c = controls();
    EXPECT_TRUE(c.catalogue.OptDB[0]->isChecked());
    c.catalogue.OptDB[1]->click();
    EXPECT_TRUE(c.catalogue.OptDB[1]->isChecked());
    EXPECT_FALSE(c.catalogue.OptDB[0]->isChecked());
}

// As a tester presses Tab, from the player round the whole window and back.
TEST_F(ConsoleLayout, TabMovesRoundInTheFormOrder)
{
    openConsole();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::vector<std::string> order{
        "Framewell1", "ConnectType", "txtDeviceLib", "txtDeviceKey", "cboDomeType", "cboNTSC", "txtServerIP",
        "txtServerPort", "txtIP", "txtPort", "txtDeviceID", "txtNodeKey", "txtAccount", "txtPwd", "txtDispServerIP",
        "txtDispServerPort", "chkAudio", "cmdAddCam", "cmdPlay", "cmdZoomIn", "cmdZoomOut", "cboDevice",
        // The two option buttons are one stop, entered at the chosen one.
        "OptDB(0)", "cmdLoadDevice", "cmbSpeed", "txtDBName", "HScroll1(0)", "HScroll1(1)", "HScroll1(2)",
        "HScroll1(3)", "HScroll2", "cmdSave", "txtPresetName", "cmbPresetNo", "cmbRotation", "cmdDOON", "cmdDOOFF",
        "cmdRemove", "cmdQueryQuality", "chkDecode", "chkTalk", "cmfRefreshLocaleInfo", "Framewell1"};
    controls().player.Framewell1->setFocus(Qt::TabFocusReason);
    std::vector<std::string> visited{QApplication::focusWidget()->objectName().toStdString()};
    while (visited.size() < order.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The rotation list's own editor holds the focus for the list.
        QWidget* focused = QApplication::focusWidget();
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentWidget();
        visited.push_back(focused ? focused->objectName().toStdString() : "<none>");
    }
    EXPECT_EQ(visited, order);

    // With the other option chosen, Tab enters the group there.
    controls().catalogue.OptDB[1]->setChecked(true);
    controls().catalogue.cboDevice->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), controls().catalogue.OptDB[1]);
}

} // namespace
