/*
 * Creates the console window's controls at fixed places and returns pointers to them grouped by
 * panel. `build` sets the form's font first, then a local builder makes each control as a child of
 * the form, names it and turns its place from twips into pixels. Text boxes and most lists come
 * with a caption label tied to them. No control is connected to a handler here; that is left to
 * the caller, as are the starting choices of the lists. The tab order comes last, because it needs
 * the controls to exist.
 */
#include "FormLayout.h"

#include "OptionGroupFocus.h"
#include "PasswordStyle.h"
#include "PictureArt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace {

// A place on the form in twips: left, top, width, height.
struct Twips {
    // Filled by position from braces, so two numbers swapped in a call still compile and simply
    // put the control in the wrong place.
    int left, top, width, height;
};

// Rounds to the nearest pixel at 15 twips each: 1380 gives 92, 562 gives 37 (37.47) and 974 gives
// 65 (64.93), where cutting off the fraction would give 64. Position and size are rounded
// separately, so a right or bottom edge can land a pixel away from the rounded sum.
int pixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// Holds nothing but the form pointer and lives only as long as `build` runs. The controls outlast
// it because the form owns them.
class Builder {
public:
    explicit Builder(QWidget* form) : form_(form) {}

    // Controls are made with the form as their parent, so each takes the
    // form's font as it is made instead of laying its text out twice.
    template <typename Control, typename... Args>
    Control* make(Args&&... args)
    {
        // The form goes last because Qt's widget constructors take the parent after their other
        // arguments, as in `QLabel(text, parent)` or `QScrollBar(orientation, parent)`.
        return new Control(std::forward<Args>(args)..., form_);
    }

    // Gives any control its name, accessible texts and geometry, and returns it with its own type
    // so that calls can be chained. Screen readers get the readable name, with the code name as
    // the description.
    template <typename Control>
    Control* place(Control* control, const char* name, Twips at, const QString& readableName)
    {
        // Controls from `make` already have the form as their parent. This is for the player,
        // which is either handed in from outside or made as a frame without a parent.
        if (control->parentWidget() != form_)
            control->setParent(form_);
        // The object name is also a lookup key: `build` later finds one of its labels by it.
        control->setObjectName(QString::fromLatin1(name));
        control->setAccessibleName(readableName);
        control->setAccessibleDescription(QString::fromLatin1(name));
        control->setGeometry(pixels(at.left), pixels(at.top), pixels(at.width), pixels(at.height));
        return control;
    }

    QLabel* label(const char* name, const QString& caption, Twips at, const char* tag = nullptr)
    {
        auto* label = place(make<QLabel>(caption), name, at, caption);
        // Only tall places wrap: the 585-twip "Access DB Name" label does, those of 195 to 345
        // twips stay on one line.
        label->setWordWrap(at.height > 400);
        // A caption wider than its place in this font still reads whole.
        if (!label->wordWrap()) {
            // A 255-twip place is 17 pixels; a caption measuring 20 would widen the label to 20,
            // growing to the right with its left edge unmoved. The measure uses the form's font,
            // so that must be set before any label is made. Text set later is not measured again.
            const int width = label->fontMetrics().horizontalAdvance(caption);
            if (width > label->width())
                label->resize(width, label->height());
        }
        if (tag)
            label->setProperty("tag", QString::fromLatin1(tag));
        return label;
    }

    // The caption serves twice, as the label's text and as the box's accessible name. The box is
    // made first because the label needs it as its buddy.
    QLineEdit* textBox(const char* name, const QString& text, Twips at, const char* labelName,
                       const QString& caption, Twips labelAt)
    {
        auto* box = place(make<QLineEdit>(text), name, at, caption);
        label(labelName, caption, labelAt)->setBuddy(box);
        return box;
    }

    QComboBox* list(const char* name, const QStringList& entries, Twips at, const QString& readableName)
    {
        auto* list = place(make<QComboBox>(), name, at, readableName);
        list->addItems(entries);
        // Adding entries to an empty list selects the first one. Taking that back leaves no choice
        // made, so that a later `setCurrentIndex(0)` counts as a change and raises
        // `currentIndexChanged`.
        list->setCurrentIndex(-1);
        return list;
    }

    // The tag goes to the caption label, not to the list.
    QComboBox* labelledList(const char* name, const QStringList& entries, Twips at, const char* labelName,
                            const QString& caption, Twips labelAt, const char* tag = nullptr)
    {
        auto* combo = list(name, entries, at, caption);
        label(labelName, caption, labelAt, tag)->setBuddy(combo);
        return combo;
    }

    QPushButton* button(const char* name, const QString& caption, Twips at)
    {
        return place(make<QPushButton>(caption), name, at, caption);
    }

    QCheckBox* checkBox(const char* name, const QString& caption, Twips at)
    {
        return place(make<QCheckBox>(caption), name, at, caption);
    }

    // The art is looked up by the control's name, so renaming a picture here also means renaming
    // it where `pictureFor` finds it.
    QToolButton* picture(const char* name, const QString& readableName, Twips at, const char* tag)
    {
        auto* button = place(make<QToolButton>(), name, at, readableName);
        const QPixmap art = pictureFor(name);
        button->setIcon(art);
        // Without this the icon would be drawn at the style's default icon size instead of the
        // art's own.
        button->setIconSize(art.size());
        // Raised only under the pointer: a picture, not a framed button.
        button->setAutoRaise(true);
        button->setProperty("tag", QString::fromLatin1(tag));
        // A picture has no caption: its tool tip says what it does.
        button->setToolTip(readableName);
        // A picture takes no keyboard focus: it is clicked, not tabbed to.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }

    QScrollBar* scrollBar(const char* name, int minimum, int maximum, int value, Twips at, const QString& readableName)
    {
        auto* bar = place(make<QScrollBar>(Qt::Horizontal), name, at, readableName);
        // The range comes before the value, since a scroll bar clamps a value to the range it has
        // at that moment. For the compression bar the range 1 to 5 first lifts the initial 0 to 1,
        // then the value 5 fits.
        bar->setRange(minimum, maximum);
        bar->setValue(value);
        bar->setSingleStep(1);
        // A click beside the thumb moves one step, like the arrows. Qt's default page of 10 would
        // cross the whole 1 to 5 range of the compression bar at once.
        bar->setPageStep(1);
        // A drag raises one change, when the thumb is released.
        bar->setTracking(false);
        // A scroll bar takes no keyboard focus by default, and these bars are part of the tab
        // order.
        bar->setFocusPolicy(Qt::StrongFocus);
        return bar;
    }

private:
    // Not owned; it is the parent given to each control and must outlive the builder.
    QWidget* form_;
};

} // namespace

// The size is in pixels, not points, so the text stays 11 pixels high whatever the screen's
// resolution and keeps its proportion to the pixel positions of the controls.
QFont FormLayout::dialogFont()
{
    QFont font("Liberation Sans");
    font.setPixelSize(11);
    return font;
}

// Expects a form that has not been built before, as a second call would add a second set of
// controls. `playerWidget` may be null. The returned pointers are valid as long as the form keeps
// its children.
FormControls FormLayout::build(QWidget* form, QWidget* playerWidget, const std::string& devicePassword)
{
    // Set before the first control is made: labels measure their captions in this font as they are
    // created.
    form->setFont(dialogFont());

    Builder b(form);
    FormControls c;

    // Job server and connection type
    c.server.txtServerIP = b.textBox("txtServerIP", "127.0.0.1", {1380, 150, 1515, 315}, "Label13", "Server", {240, 150, 675, 255});
    c.server.txtServerPort = b.textBox("txtServerPort", "8000", {1380, 562, 1515, 315}, "Label14", "ServerPort", {240, 577, 975, 195});
    c.server.txtDispServerIP = b.textBox("txtDispServerIP", "127.0.0.1", {1380, 974, 1515, 315}, "Label10", "DispServer", {240, 944, 915, 255});
    c.server.txtDispServerPort = b.textBox("txtDispServerPort", "8000", {1380, 1386, 1515, 315}, "Label11", "DispPort", {240, 1371, 915, 255});
    // The order of the entries matters, since the window picks its starting type by index: 1 is
    // "ConnectCamera".
    c.server.ConnectType = b.labelledList("ConnectType", {"ConnectServer", "ConnectCamera", "ConnectDispatch", "ConnectProxy"},
                                   {1380, 1800, 1515, 315}, "Label12", "ConnectType", {240, 1800, 1095, 255});

    // Database and device list; the two option buttons share the form as their group.
    c.catalogue.OptDB[0] = b.place(b.make<QRadioButton>("SQL Server"), "OptDB(0)", {240, 2220, 1275, 255}, "SQL Server");
    c.catalogue.OptDB[1] = b.place(b.make<QRadioButton>("Access"), "OptDB(1)", {240, 2520, 1095, 255}, "Access");
    // Option buttons with the same parent exclude each other, so exactly one database kind is
    // checked from here on.
    c.catalogue.OptDB[0]->setChecked(true);
    new OptionGroupFocus({c.catalogue.OptDB[0], c.catalogue.OptDB[1]}, form);
    // "Text1" is only shown until the window loads and puts the first Access file name it finds
    // there.
    c.catalogue.txtDBName = b.textBox("txtDBName", "Text1", {1320, 2880, 1515, 315}, "Label18", "Access DB Name", {240, 2880, 975, 585});
    c.catalogue.cmdLoadDevice = b.button("cmdLoadDevice", "Load Device", {240, 3375, 2685, 495});
    c.catalogue.cboDevice = b.list("cboDevice", {}, {240, 4080, 2685, 315}, "Device");

    // Camera fields
    c.camera.txtDeviceLib = b.textBox("txtDeviceLib", "di_DLinkCam3", {1380, 4620, 1515, 315}, "Label1", "Lib", {240, 4620, 255, 225});
    c.camera.txtDeviceKey = b.textBox("txtDeviceKey", "53", {1380, 5010, 1500, 315}, "Label3(0)", "DeviceKey", {240, 5010, 855, 225});
    c.camera.txtDeviceID = b.textBox("txtDeviceID", "1", {1380, 5385, 1500, 315}, "Label4", "Channel", {240, 5385, 705, 225});
    c.camera.txtNodeKey = b.textBox("txtNodeKey", "A3!B1!C1!D1", {1380, 5775, 1500, 315}, "Label8", "NodeKey", {240, 5775, 750, 225});
    c.camera.cboDomeType = b.labelledList("cboDomeType", {"100", "101", "102", "103", "104"}, {1380, 6165, 1500, 315},
                                   "Label9", "DOME", {240, 6165, 525, 225});
    c.camera.cboNTSC = b.labelledList("cboNTSC", {"NTSC", "PAL"}, {1380, 6555, 1500, 315}, "Label15", "Format", {240, 6555, 585, 225});
    c.camera.txtIP = b.textBox("txtIP", "127.0.0.1", {1380, 6930, 1500, 315}, "Label2", "IP", {240, 6930, 165, 225});
    c.camera.txtPort = b.textBox("txtPort", "80", {1380, 7320, 1500, 315}, "Label5", "Port", {240, 7320, 330, 225});
    c.camera.txtAccount = b.textBox("txtAccount", "root", {1380, 7710, 1500, 315}, "Label6", "ID", {240, 7710, 180, 225});
    c.camera.txtPwd = b.textBox("txtPwd", QString::fromStdString(devicePassword), {1380, 8100, 1500, 315}, "Label7", "Password",
                         {240, 8100, 840, 225});
    // This changes only what is drawn; `text()` still returns the characters themselves to the
    // handlers.
    c.camera.txtPwd->setEchoMode(QLineEdit::Password);
    new PasswordStyle(c.camera.txtPwd);
    c.camera.cmdAddCam = b.button("cmdAddCam", "addCam", {240, 8640, 2685, 495});

    // Player and playback
    QWidget* player = playerWidget;
    // Without a player widget a plain boxed frame takes its place, so `Framewell1` is never null
    // and the tab order and the context menu have a widget to work with.
    if (!player) {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::Box);
        player = frame;
    }
    c.player.Framewell1 = b.place(player, "Framewell1", {3000, 120, 5280, 4320}, "Player");
    // The player opens the tab order, and a plain frame would take no focus by default.
    c.player.Framewell1->setFocusPolicy(Qt::StrongFocus);
    c.player.cmdPlay = b.button("cmdPlay", "Play", {3000, 4560, 1155, 495});
    // The starting play state. The window reads this tag after a click to tell play ("1") from
    // pause.
    c.player.cmdPlay->setProperty("tag", QString("0"));
    c.player.cmdDOON = b.button("cmdDOON", "DO ON", {4320, 4560, 855, 495});
    c.player.cmdDOOFF = b.button("cmdDOOFF", "DO OFF", {5280, 4560, 855, 495});
    c.player.lblDOState = b.label("lblDOState", "", {6165, 4680, 300, 255});
    // The label starts empty, and `place` used its caption as the accessible name, so a readable
    // one is set here.
    c.player.lblDOState->setAccessibleName("Digital output");
    c.player.cmfRefreshLocaleInfo = b.button("cmfRefreshLocaleInfo", "Refresh Locale Info", {6480, 4560, 1695, 495});
    c.player.chkAudio = b.checkBox("chkAudio", "Audio", {9000, 4680, 855, 255});
    c.player.chkDecode = b.checkBox("chkDecode", "Decode", {9960, 4680, 1095, 255});

    // Pan, tilt and zoom
    c.motion.chkTalk = b.checkBox("chkTalk", "Talk", {9120, 120, 1215, 495});
    c.motion.imgUp = b.picture("imgUp", "Tilt up", {9600, 1080, 300, 255}, "NLS_C0578");
    c.motion.imgLeft = b.picture("imgLeft", "Pan left", {9150, 1455, 270, 285}, "NLS_C0581");
    c.motion.imgHome = b.picture("imgHome", "Home", {9600, 1470, 300, 285}, "NLS_C0582");
    c.motion.imgRight = b.picture("imgRight", "Pan right", {10050, 1500, 255, 285}, "NLS_C0580");
    c.motion.imgDown = b.picture("imgDown", "Tilt down", {9600, 1980, 300, 210}, "NLS_C0579");
    c.motion.imgCruise = b.picture("imgCruise", "Cruise", {8760, 2460, 480, 210}, "NLS_C0574");
    c.motion.imgStop = b.picture("imgStop", "Stop", {9585, 2460, 300, 210}, "NLS_C0575");
    c.motion.imgPatrol = b.picture("imgPatrol", "Patrol", {10230, 2460, 510, 210}, "NLS_C0577");
    c.motion.cmdZoomIn = b.button("cmdZoomIn", "ZoomIn", {8640, 2880, 975, 495});
    c.motion.cmdZoomOut = b.button("cmdZoomOut", "ZoomOut", {9840, 2880, 975, 495});
    // An entry's index is its speed plus 5: index 0 is -5, index 5 is 0 and index 10 is 5.
    c.motion.cmbSpeed = b.labelledList("cmbSpeed", {"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5"},
                                {9420, 3975, 1590, 330}, "Label17", "Speed", {8520, 3975, 615, 240});

    // Presets
    c.presets.cmbPresetNo = b.labelledList("cmbPresetNo", {}, {4095, 5160, 3300, 315}, "lblPresetNo",
                                   QString::fromUtf8("預設點位置 :"), {3120, 5265, 1575, 315}, "NLS_C0095");
    c.presets.txtPresetName = b.textBox("txtPresetName", "", {4095, 5640, 3300, 315}, "lblPresetName",
                                QString::fromUtf8("預設點名稱 :"), {3120, 5745, 1575, 315});
    // `textBox` returns the box and takes no tag, so its label is fetched by object name. The name
    // must match the one given just above, because `findChild` returns null for a name it does not
    // find.
    form->findChild<QLabel*>("lblPresetName")->setProperty("tag", QString("NLS_C0096"));
    c.presets.txtPresetName->setMaxLength(30);
    c.presets.cmdSave = b.button("cmdSave", "Save", {7440, 5640, 840, 450});
    c.presets.cmdSave->setProperty("tag", QString("NLS_C0097"));
    c.presets.cmdRemove = b.button("cmdRemove", "Remove", {8400, 5640, 840, 450});

    // Picture settings: a caption label on the left of each bar, a value label on its right.
    struct BarRow {
        const char* bar;
        const char* caption;
        const char* captionLabel;
        Twips captionAt;
        const char* tag;
        const char* valueLabel;
        Twips valueAt;
        // The bar's top in twips. Left edge, width and height are the same for all the bars and
        // stand in the loop below.
        int top;
    };
    // The row order is fixed by the code below: the first four rows become `HScroll1` 0 to 3, the
    // index the window passes to its change handler, and the last becomes `HScroll2`.
    const BarRow bars[] = {
        {"HScroll1(0)", "Contrast", "lblContrast", {3120, 6180, 585, 195}, "NLS_C0099", "lblContrastValue", {7395, 6150, 675, 345}, 6120},
        {"HScroll1(1)", "Hue", "lblHue", {3120, 6660, 300, 195}, "NLS_C0100", "lblHueValue", {7395, 6600, 675, 345}, 6600},
        {"HScroll1(2)", "Bright", "lblBright", {3120, 7140, 405, 195}, "NLS_C0101", "lblBrightValue", {7395, 7080, 675, 345}, 7080},
        {"HScroll1(3)", "Saturation", "lblSaturation", {3120, 7620, 720, 195}, "NLS_C0102", "lblSaturationValue", {7395, 7560, 675, 345}, 7560},
        {"HScroll2", "Compression", "lblQuality", {3120, 8100, 900, 195}, "NLS_C0103", "lblQualityValue", {7395, 8040, 855, 345}, 8040},
    };
    QLabel* valueLabels[5] = {};
    QScrollBar* scrollBars[5] = {};
    for (int i = 0; i < 5; ++i) {
        const BarRow& row = bars[i];
        const bool compression = i == 4;
        // The compression bar runs from 1 to 5 and starts at 5; the other four run from -5 to 100
        // and start at 0.
        scrollBars[i] = b.scrollBar(row.bar, compression ? 1 : -5, compression ? 5 : 100, compression ? 5 : 0,
                                    {4095, row.top, 3300, 375}, row.caption);
        b.label(row.captionLabel, row.caption, row.captionAt, row.tag)->setBuddy(scrollBars[i]);
        valueLabels[i] = b.label(row.valueLabel, "", row.valueAt);
        // The value labels are empty at first, so their accessible names come from the caption, as
        // in "Contrast value".
        valueLabels[i]->setAccessibleName(QString(row.caption) + " value");
    }
    for (int i = 0; i < 4; ++i)
        c.picture.HScroll1[i] = scrollBars[i];
    c.picture.HScroll2 = scrollBars[4];
    // The value labels follow the row order too, so a row moved in the table must be moved here as
    // well.
    c.picture.lblContrastValue = valueLabels[0];
    c.picture.lblHueValue = valueLabels[1];
    c.picture.lblBrightValue = valueLabels[2];
    c.picture.lblSaturationValue = valueLabels[3];
    c.picture.lblQualityValue = valueLabels[4];

    c.picture.cmbRotation = b.labelledList("cmbRotation", {"Normal", "Invert", "Flip", "Mirror"}, {4095, 8520, 3300, 315},
                                   "Label3(1)", "Rotation", {3120, 8520, 600, 195}, "NLS_C0132");
    // Made editable so that it can show a text that is not one of its entries.
    c.picture.cmbRotation->setEditable(true);
    // Otherwise pressing Enter in the edit field would add the typed text to the list as a new
    // entry.
    c.picture.cmbRotation->setInsertPolicy(QComboBox::NoInsert);
    // Sets the shown text without choosing an entry: the index stays at -1 until the window loads
    // and picks "Normal".
    c.picture.cmbRotation->setEditText("cmbRotation");
    c.picture.cmdQueryQuality = b.button("cmdQueryQuality", "QueryQuality", {8040, 8400, 1215, 495});

    // Focus order: after the player, the camera add's fields in the order it reads them.
    QWidget* const focusOrder[] = {
        c.player.Framewell1,      c.server.ConnectType,        c.camera.txtDeviceLib,   c.camera.txtDeviceKey,
        c.camera.cboDomeType,     c.camera.cboNTSC,            c.server.txtServerIP,    c.server.txtServerPort,
        c.camera.txtIP,           c.camera.txtPort,            c.camera.txtDeviceID,    c.camera.txtNodeKey,
        c.camera.txtAccount,      c.camera.txtPwd,             c.server.txtDispServerIP, c.server.txtDispServerPort,
        c.player.chkAudio,        c.camera.cmdAddCam,          c.player.cmdPlay,        c.motion.cmdZoomIn,
        c.motion.cmdZoomOut,      c.catalogue.cboDevice,       c.catalogue.OptDB[1],    c.catalogue.OptDB[0],
        c.catalogue.cmdLoadDevice, c.motion.cmbSpeed,          c.catalogue.txtDBName,   c.picture.HScroll1[0],
        c.picture.HScroll1[1],    c.picture.HScroll1[2],       c.picture.HScroll1[3],   c.picture.HScroll2,
        c.presets.cmdSave,        c.presets.txtPresetName,     c.presets.cmbPresetNo,   c.picture.cmbRotation,
        c.player.cmdDOON,         c.player.cmdDOOFF,           c.presets.cmdRemove,     c.picture.cmdQueryQuality,
        c.player.chkDecode,       c.motion.chkTalk,            c.player.cmfRefreshLocaleInfo};
    // Each call puts the second widget right after the first, so the pairs are linked from front
    // to back to form one chain. The picture buttons are not in it, as they take no focus.
    for (std::size_t i = 1; i < std::size(focusOrder); ++i)
        QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);
    return c;
}
