/*
 * Assembles the console program and runs its event loop. The settings come first, since they
 * choose the player and the size of the trace; the player is wrapped in a tracing layer, and the
 * window gets both the wrapper to command and the bare widget to show. Trace, dialogs, wrapper and
 * window are locals of run(), so they live as long as the loop and are destroyed in reverse order
 * of creation.
 */
#include "ConsoleApplication.h"

#include "AsciiCase.h"
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormLayout.h"
#include "MessageBoxDialogs.h"
#include "SimulatedPlayer.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "AppendTraceTo.h"
#include "TracingPlayer.h"

#include <QTimer>

StreamingSettings streamingSettingsOf(const ConsoleSettings& settings, const std::string& programFolder,
                                      Trace& trace)
{
    StreamingSettings streamingSettings;
    streamingSettings.cameraTimeoutSeconds = settings.CameraTimeoutSeconds;
    streamingSettings.relayUrl = settings.RelayUrl;
    // A name that streamHostNamed does not know falls back to Auto instead of stopping the start;
    // RtspBasic below falls back to Allow in the same way.
    streamingSettings.streamHost = streamHostNamed(settings.StreamHost).value_or(StreamHost::Auto);
    streamingSettings.rtspBasic = rtspBasicNamed(settings.RtspBasic).value_or(RtspBasic::Allow);
    streamingSettings.templates = StreamTemplates::load(programFolder);
    // Only the address is kept, so the trace must outlive whatever is built from these settings.
    streamingSettings.trace = &trace;
    streamingSettings.stallSeconds = settings.StallSeconds;
    streamingSettings.motionAlarmTo = settings.MotionAlarmTo;
    streamingSettings.clipPreSeconds = std::chrono::seconds(settings.ClipPreSeconds);
    streamingSettings.talkSource =
        ascii::sameIgnoringCase(settings.TalkSource, "tone") ? TalkSource::Tone : TalkSource::Microphone;
    return streamingSettings;
}

ConsoleApplication::ConsoleApplication(int& argc, char** argv) : application_(argc, argv) {}

int ConsoleApplication::run(const std::function<void()>& whenShown, const std::function<void(const char*)>& reached)
{
    // Calling an empty std::function throws, so the check lets callers leave `reached` out.
    const auto step = [&reached](const char* name) {
        if (reached)
            reached(name);
    };
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    // The window's font for everything, so no other font is ever loaded.
    QApplication::setFont(FormLayout::dialogFont());

    const ConsoleSettings settings = ConsoleSettings::load(programFolder);
    step("settings");
    // Declared before the player and the window, which trace into it, so that it is destroyed
    // after the window.
    Trace trace(static_cast<std::size_t>(settings.TraceEntries));
    MessageBoxDialogs dialogs;
    // Owned by the window once placed in it.
    QWidget* playerWidget = nullptr;
    // A second pointer to the same object as playerWidget: one serves the layout, the other the
    // commands.
    PlayerControl* player = nullptr;
    if (ascii::sameIgnoringCase(settings.Player, "simulated")) {
        auto* simulated = new SimulatedPlayer;
        playerWidget = simulated;
        player = simulated;
    } else {
        auto* streaming = new StreamingPlayer(streamingSettingsOf(settings, programFolder, trace));
        playerWidget = streaming;
        player = streaming;
    }
    step("player");
    TracingPlayer tracedPlayer(*player, trace);
    Form1 window(tracedPlayer, playerWidget, dialogs, settings, programFolder, trace);
    step("window");
    // The window's constructor needs the dialogs, so their parent can be set only once the window
    // exists.
    dialogs.setParent(&window);
    if (!settings.TraceFile.empty())
        appendTraceTo(trace, settings.TraceFile, window, dialogs);
    window.Form_Load();
    step("loaded");
    window.show();
    step("shown");
    // The zero timer fires only when exec() runs below; repaint() then paints at once, so
    // whenShown finds a painted window.
    if (whenShown)
        QTimer::singleShot(0, &window, [&window, whenShown] {
            window.repaint();
            whenShown();
        });
    return QApplication::exec();
}
