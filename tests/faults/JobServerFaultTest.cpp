#include "FaultSupport.h"
#include "JobConsoleFixture.h"
#include "Peers.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <thread>

namespace {

constexpr std::size_t TenMegabytes = 10u << 20;

StartPeer delayedJobsim()
{
    return jobsimWith({"--delay-ms", "120000"});
}

// jobsim dies (SIGKILL) while the console waits for its delayed answer.
StartPeer jobsimKilledWhileAnswering()
{
    return [](Peer& peer) {
        delayedJobsim()(peer);
        peer.helper = std::thread([&peer] {
            if (waitForConnection(peer.port, std::chrono::seconds(60)))
                peer.jobsim->kill();
        });
    };
}

std::string repeated(const std::string& piece, std::size_t size)
{
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

std::string junk(std::size_t size)
{
    std::mt19937 random(20240611);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

const std::string Ok = "200 OK";

enum class Action { PresetList, QueryQuality };

struct Fault {
    const char* name;
    StartPeer start;
    Action action;
    const char* mention;    // what the box must say
    bool namesServer;       // a failure of the request itself names host and port
    int timeoutSeconds = 30;
};

void PrintTo(const Fault& row, std::ostream* out) { *out << row.name; }

class JobServerFault : public JobConsoleFixture, public ::testing::WithParamInterface<Fault> {
public:
    void SetUp() override { ConsoleFixture::SetUp(); }

    void press(Action action)
    {
        QPushButton* button = action == Action::PresetList ? controls().camera.cmdAddCam : controls().picture.cmdQueryQuality;
        button->click();
    }
};

TEST_P(JobServerFault, BoxIsReadableAndConsoleGoesOn)
{
    const Fault& fault = GetParam();
    settings.JobTimeoutSeconds = fault.timeoutSeconds;
    startJobsim();
    addCamera();

    {
        Peer peer;
        fault.start(peer);
        controls().server.txtServerPort->setText(QString::number(peer.port));
        press(fault.action);

        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const RecordingDialogs::Box& box = dialogs.boxes[0];
        expectReadable(box);
        EXPECT_NE(box.text.find(fault.mention), std::string::npos) << box.text.substr(0, 500);
        if (fault.namesServer) {
            EXPECT_NE(box.text.find("127.0.0.1:" + std::to_string(peer.port)), std::string::npos) << box.text;
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy pointer is restored";
    }

    // Pointed back at a healthy job server, the same window works as before.
    controls().server.txtServerPort->setText(QString::number(jobsim->port()));
    forget();
    controls().player.cmdDOON->click();
    controls().camera.cmdAddCam->click();
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text.substr(0, 500);
    EXPECT_EQ(commands(), (std::vector<std::string>{"SetDOon", "LoadPresetByNodeKey"}));
    EXPECT_EQ(controls().presets.cmbPresetNo->count(), 20);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Peer, JobServerFault,
    ::testing::Values(
        Fault{"Refused", nobodyListening(), Action::PresetList, "connection refused", true},
        Fault{"CutInTheHead", answering([]() -> std::string { return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Le"; }),
              Action::QueryQuality, "broken answer", true},
        Fault{"CutInTheBody",
              answering([]() -> std::string { return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5000\r\n\r\n"
                        "<?xml version=\"1.0\"?><KovMSG><TblPresetConfig><Row><PresetNo>1</PresetNo>"; }),
              Action::PresetList, "broken answer", true},
        Fault{"KilledWhileAnswering", jobsimKilledWhileAnswering(), Action::QueryQuality, "broken answer", true},
        Fault{"DelayedPastTheTimeOut", delayedJobsim(), Action::PresetList, "timed out", true, 3},
        Fault{"Http500WithABody",
              answering([]() -> std::string { return httpAnswer("500 Internal Server Error", "<html><body>Job server crashed</body></html>"); }),
              Action::QueryQuality, "HTTP status 500", true},
        Fault{"TenMegabyteErrorText",
              answering([]() -> std::string {
                  return httpAnswer(Ok, "<KovMSG msgtype=\"E\" Errcontent=\"Kamera außer Betrieb: "
                                            + repeated("noch immer außer Betrieb — ", TenMegabytes) + "\"/>");
              }),
              Action::PresetList, "Kamera außer Betrieb: noch immer außer Betrieb — noch", false},
        Fault{"TenMegabyteQualityReport",
              answering([]() -> std::string { return httpAnswer(Ok, "<KovMSG>" + repeated("<Contrast>50</Contrast><Hue>40</Hue>", TenMegabytes)
                                           + "</KovMSG>"); }),
              Action::QueryQuality, "Contrast: 50\nHue: 40", false},
        Fault{"TenMegabytePresetRows",
              answering([]() -> std::string { return httpAnswer(
                  Ok, "<KovMSG><TblPresetConfig>"
                          + repeated("<Row><PresetNo>1</PresetNo><PresetName>Gate</PresetName></Row>", TenMegabytes)
                          + "</TblPresetConfig></KovMSG>"); }),
              Action::PresetList, "Overflow", false},
        Fault{"TenMegabytesOfJunk", answering([]() -> std::string { return httpAnswer(Ok, junk(TenMegabytes)); }), Action::PresetList,
              "Not well-formed XML", false},
        Fault{"NotUtf8ErrorText",
              answering([]() -> std::string { return httpAnswer(Ok, "<KovMSG msgtype=\"E\" Errcontent=\"Kamera \xff\xfe nicht \xc3( \xc0\xaf erreichbar\"/>"); }),
              Action::PresetList, "erreichbar", false},
        Fault{"NotUtf8QualityValues",
              answering([]() -> std::string { return httpAnswer(Ok, "<KovMSG><Contrast>\x80\x81</Contrast><Hue>\xed\xa0\x80</Hue></KovMSG>"); }),
              Action::QueryQuality, "Contrast: ", false},
        Fault{"NotUtf8Body", answering([]() -> std::string { return httpAnswer(Ok, "\xff\xfe\x80\x81\xc3\xc3\xe2\x82 \xf8\x88\x80\x80\x80"); }),
              Action::QueryQuality, "Not well-formed XML", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
