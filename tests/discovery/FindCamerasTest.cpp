// "Find cameras" through the console window: F5 against camsim's cameras
// on loopback (its discovery on a port the test's camsim picked), choosing
// one and playing it; against nothing. Multicast is off: no Probe leaves
// the machine.
#include "CamsimProcess.h"
#include "FindCamerasDialog.h"
#include "LoopbackUdp.h"
#include "StreamingWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>


namespace {

using namespace std::chrono_literals;

ConsoleSettings probingOnly(const std::string& target)
{
    ConsoleSettings settings;
    settings.FindCamerasAt = target;
    settings.FindCamerasMulticast = "off";
    return settings;
}

std::string cell(QTableWidget* list, int row, int column)
{
    return list->item(row, column)->text().toStdString();
}

TEST(FindCameras, F5ListsCamsimsCamerasAndTheSecondChosenPlays)
{
    CamsimProcess camsim(3, {"--discovery-port", "0", "--location", "test bench"});
    StreamingWindow window(probingOnly("127.0.0.1:" + std::to_string(camsim.discoveryPort())));
    const FormControls& c = window.controls();
    c.camera.txtAccount->setText("root");
    c.camera.txtPwd->setText("wren");

    // A wait far longer than camsim takes, so the rows are seen to come
    // before the search ends however slow the machine.
    FindCamerasDialog& dialog = window.form->findCameras();
    dialog.setWait(60s);
    QTest::keyClick(window.form.get(), Qt::Key_F5);
    auto* list = dialog.findChild<QTableWidget*>("lstCameras");
    ASSERT_TRUE(dialog.isVisible());
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 3; })) << list->rowCount() << " rows";
    EXPECT_TRUE(dialog.searching()) << "the rows came as the answers did, before the wait ended";

    int second = -1;
    for (int row = 0; row < 3; ++row) {
        const std::string name = cell(list, row, 0);
        ASSERT_EQ(name.rfind("Camera ", 0), 0u) << name;
        const int k = std::stoi(name.substr(7)) - 1;
        EXPECT_EQ(cell(list, row, 1), "test bench");
        EXPECT_EQ(cell(list, row, 2), "camsim");
        EXPECT_EQ(cell(list, row, 3), "http://127.0.0.1:" + std::to_string(camsim.onvifPort(k)) + "/onvif/device_service");
        if (k == 1)
            second = row;
    }
    ASSERT_GE(second, 0);
    list->selectRow(second);
    dialog.findChild<QPushButton*>("cmdUseCamera")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(c.camera.txtIP->text(), "127.0.0.1");
    EXPECT_EQ(c.camera.txtPort->text().toInt(), camsim.onvifPort(1));
    EXPECT_EQ(c.camera.txtAccount->text(), "root") << "the account stays";
    EXPECT_EQ(c.camera.txtPwd->text(), "wren");

    ASSERT_TRUE(window.addAndPlay()) << window.player->statusLine().toStdString();
    EXPECT_NE(window.player->cameraName().find("127.0.0.1:" + std::to_string(camsim.onvifPort(1)) + " "),
              std::string::npos)
        << window.player->cameraName();

    std::size_t probes = 0, answers = 0;
    for (const auto& entry : window.trace.entries()) {
        probes += entry->what == "Probe" && entry->outcome == "sent";
        answers += entry->what == "ProbeMatches";
    }
    EXPECT_EQ(probes, 1u);
    EXPECT_EQ(answers, 3u) << "camsim answers once per camera";
}

TEST(FindCameras, NothingAnsweringGivesAnEmptyListThatSaysSo)
{
    // A UDP port of the test's that takes the Probe and says nothing.
    LoopbackUdp silent;
    StreamingWindow window(probingOnly("127.0.0.1:" + std::to_string(silent.port())));
    FindCamerasDialog& dialog = window.form->findCameras();
    dialog.setWait(300ms);
    // The player's context menu, as the tester reaches it.
    QAction* find = nullptr;
    for (QAction* action : window.controls().player.Framewell1->actions())
        if (action->text() == "Find cameras…")
            find = action;
    ASSERT_NE(find, nullptr);
    find->trigger();
    auto* state = dialog.findChild<QLabel*>("lblFindState");
    EXPECT_EQ(state->text(), "Searching…");
    ASSERT_TRUE(waitUntil([&] { return !dialog.searching(); }, 5s));
    EXPECT_EQ(dialog.findChild<QTableWidget*>("lstCameras")->rowCount(), 0);
    EXPECT_EQ(state->text(), "No camera answered within 0.3 s.");

    // "Search again" asks anew.
    dialog.findChild<QPushButton*>("cmdSearchAgain")->click();
    EXPECT_TRUE(dialog.searching());
    ASSERT_TRUE(waitUntil([&] { return !dialog.searching(); }, 5s));
    std::size_t probes = 0;
    for (const auto& entry : window.trace.entries())
        probes += entry->what == "Probe" && entry->outcome == "sent";
    EXPECT_EQ(probes, 2u);
    EXPECT_NE(silent.receive(0ms).find("NetworkVideoTransmitter"), std::string::npos) << "the Probe reached it";
}

} // namespace
