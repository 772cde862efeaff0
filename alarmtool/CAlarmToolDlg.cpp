#include "CAlarmToolDlg.h"

#include "AlarmIcon.h"
#include "AlarmTexts.h"
#include "DialogUnits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The dialog template: client size and control places in dialog units.
constexpr int kWidth = 210, kHeight = 89;
struct Place {
    int left, top, width, height;
};
constexpr Place kExit { 153, 68, 50, 14 };
constexpr Place kLabel { 7, 15, 64, 12 };
constexpr Place kEdit { 7, 29, 186, 17 };
constexpr Place kTest { 97, 68, 50, 14 };
} // namespace

CAlarmToolDlg::CAlarmToolDlg(MessageBoxes& boxes, std::uint16_t listenerPort, QWidget* parent)
    : QDialog(parent,
          // Title bar with close box, fixed frame, no minimise or maximise box; a
          // normal window so it has its own task-bar entry.
          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
              | Qt::WindowCloseButtonHint)
    , sender_(boxes, listenerPort)
{
    setWindowTitle(QString::fromUtf8(alarm_text::dialogCaption));
    setWindowIcon(alarmIcon());
    setFont(dialogFont());

    // Created in template order, which is also the tab order.
    exitButton_ = new QPushButton(QString::fromUtf8(alarm_text::exitButton), this);
    exitButton_->setObjectName(QStringLiteral("exitButton"));
    exitButton_->setDefault(true);
    label_ = new QLabel(QString::fromUtf8(alarm_text::locationLabel), this);
    label_->setObjectName(QStringLiteral("locationLabel"));
    locationEdit_ = new QLineEdit(this);
    locationEdit_->setObjectName(QStringLiteral("locationEdit"));
    locationEdit_->setAccessibleName(label_->text());
    testButton_ = new QPushButton(QString::fromUtf8(alarm_text::testButton), this);
    testButton_->setObjectName(QStringLiteral("testButton"));
    label_->setBuddy(locationEdit_);
    setTabOrder(exitButton_, locationEdit_);
    setTabOrder(locationEdit_, testButton_);
    layOutControls();

    connect(exitButton_, &QPushButton::clicked, this, &CAlarmToolDlg::accept);
    connect(testButton_, &QPushButton::clicked, this, &CAlarmToolDlg::OnTest);

    // The first tab stop has the focus when the dialog opens.
    exitButton_->setFocus(Qt::OtherFocusReason);
}

QFont CAlarmToolDlg::dialogFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("新細明體"), QStringLiteral("PMingLiU"), QStringLiteral("MingLiU"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Droid Sans Fallback") });
    font.setPointSize(9);
    return font;
}

void CAlarmToolDlg::layOutControls()
{
    const DialogUnits units = DialogUnits::forFont(font());
    setFixedSize(units.size(kWidth, kHeight));
    const auto place = [&units](QWidget* control, const Place& at) {
        control->setGeometry(units.rect(at.left, at.top, at.width, at.height));
    };
    place(exitButton_, kExit);
    place(label_, kLabel);
    place(locationEdit_, kEdit);
    place(testButton_, kTest);
}

void CAlarmToolDlg::takeLocationFromEdit() { m_strLocation = locationEdit_->text().toStdString(); }

void CAlarmToolDlg::OnTest()
{
    takeLocationFromEdit();
    // Blocks the dialog until the send and its box are done.
    sender_.send(m_strLocation);
}

void CAlarmToolDlg::accept()
{
    takeLocationFromEdit();
    QDialog::accept();
}
