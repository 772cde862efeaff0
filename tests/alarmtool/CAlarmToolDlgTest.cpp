/*
 * Drives the alarm dialog and a real warning box as a user would, with simulated keys and clicks.
 * The dialog tests share a fixture that gives the dialog a recording box object and the port of a
 * loopback listener, so a press of Test is checked from both ends: the text recorded and the bytes
 * received. The last test shows a real modal box, which holds up its caller, so answerNextBox has
 * to be called first: it starts a timer that finds, inspects and closes the box from within the
 * box's own event loop.
 */
#include "AlarmTexts.h"
#include "CAlarmToolDlg.h"
#include "LoopbackListener.h"
#include "RecordingBoxes.h"
#include "WarningBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

// The dialog shown and active, its "Test" aimed at a loopback listener.
class AlarmDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.show();
        // Focus checks need an active window, since QApplication::focusWidget() is null while the
        // program has no focus. A failed assertion here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    QPushButton* exitButton() { return dialog.findChild<QPushButton*>(QStringLiteral("exitButton")); }
    QPushButton* testButton() { return dialog.findChild<QPushButton*>(QStringLiteral("testButton")); }
    QLineEdit* locationEdit() { return dialog.findChild<QLineEdit*>(QStringLiteral("locationEdit")); }

    LoopbackListener listener;
    RecordingBoxes boxes;
    // Keep this below the listener and the boxes: members are built in order of declaration, and
    // the dialog needs the listener's port and the boxes when it is constructed.
    CAlarmToolDlg dialog { boxes, listener.port() };
};

TEST_F(AlarmDialog, OpensWithFocusOnExitAndTabsInTemplateOrder)
{
    EXPECT_EQ(QApplication::focusWidget(), exitButton());
    EXPECT_TRUE(exitButton()->isDefault());
    EXPECT_TRUE(locationEdit()->text().isEmpty());

    // Three Tabs go once round the ring, Exit to location to Test and back to Exit, so an extra
    // widget that took Tab focus would break the sequence.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), locationEdit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), testButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), exitButton());
}

TEST_F(AlarmDialog, EnterInTheLocationClosesWithoutSending)
{
    locationEdit()->setFocus();
    QTest::keyClicks(locationEdit(), QStringLiteral("Gate 1"));
    // The line edit leaves Return to the dialog, which clicks its default button. That is Exit, so
    // the result is Accepted, where Escape gives Rejected.
    QTest::keyClick(locationEdit(), Qt::Key_Return);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.location(), "Gate 1");
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(listener.hasPendingConnection());
}

TEST_F(AlarmDialog, EscapeCloses)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AlarmDialog, TestSendsTheTypedLocationAndKeepsIt)
{
    QTest::keyClicks(locationEdit(), QStringLiteral("Gate 1"));
    // The recording box returns at once, so the click comes back with the line already sent. The
    // connection waits in the listen queue until accept() below.
    QTest::mouseClick(testButton(), Qt::LeftButton);

    EXPECT_EQ(boxes.texts, std::vector<std::string> { alarm_text::socketSendOk });
    listener.accept();
    EXPECT_EQ(listener.readToEnd(), "CH:Gate 1#AD:1");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(locationEdit()->text(), QStringLiteral("Gate 1"));
}

TEST_F(AlarmDialog, FixedFrameWithoutMinimiseOrMaximiseAndBothIconSizes)
{
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Motion Detection Testing"));

    const QList<QSize> sizes = dialog.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

// Answers the message box the code under test shows next: `inspect` sees it,
// then Return closes it. A box that is not there within a few seconds fails
// the test at once, and whatever modal window is open then is closed, so the
// test never waits on a box nobody answers.
void answerNextBox(const std::function<void(QMessageBox*)>& inspect)
{
    auto* poll = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The lambda copies `inspect`, because this function returns before the box appears and the
    // reference would dangle by then.
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, inspect] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            inspect(box);
            QTest::keyClick(box, Qt::Key_Return);
        } else if (std::chrono::steady_clock::now() < deadline) {
            return;
        } else {
            ADD_FAILURE() << "no message box was shown";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
        poll->stop();
        // Deletion is deferred because the timer is still emitting the signal that runs this
        // lambda.
        poll->deleteLater();
    });
    poll->start(10);
}

TEST(WarningBoxes, WarningIconOneOkAndTheProgramNameAsTitle)
{
    // These starting values differ from the ones expected below, so the checks fail if no box was
    // ever inspected.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    qsizetype buttonCount = 0;
    bool okOnly = false;
    answerNextBox([&](QMessageBox* box) {
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        buttonCount = box->buttons().size();
        okOnly = box->standardButtons() == QMessageBox::Ok;
    });

    WarningBoxes().show(alarm_text::socketStartFailed);

    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(title, QStringLiteral("alarmtool_tests"));
    EXPECT_EQ(text, QStringLiteral("Windows sockets 啟始失敗。"));
    EXPECT_EQ(buttonCount, 1);
    EXPECT_TRUE(okOnly);
}

} // namespace
