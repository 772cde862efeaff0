/*
 * Makes a streaming player that works without a window, for callers that know only the
 * `ScenarioPlayer` interface. The exported function first sees to the Qt application, then builds
 * the wrapper, which passes each call on to the widget it holds.
 */
#include "ScenarioPlayer.h"

#include "ConsoleApplication.h"
#include "ConsoleSettings.h"
#include "StreamingPlayer.h"

#include <QApplication>
#include <QImage>

namespace {

// The one application of the process, for the player's widget; it needs
// no display.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Qt reads this while the application is constructed, so it must be set before; a platform
    // already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // `QApplication` keeps references to these for its whole life, hence static.
    static int argc = 1;
    static char name[] = "orvane-run";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The streaming player, never shown: it decodes and steers as in the window.
class HiddenStreamingPlayer : public ScenarioPlayer {
public:
    HiddenStreamingPlayer(const ConsoleSettings& settings, const std::string& programFolder, Trace& trace)
        : player_(streamingSettingsOf(settings, programFolder, trace))
    {
        // No layout or window sizes a hidden widget, so it takes its preferred size here.
        player_.resize(player_.sizeHint());
    }

    Variant invoke(DispId id, InvokeKind kind, VariantList& args) override { return player_.invoke(id, kind, args); }
    void setMessageSink(MessageSink sink) override { player_.setMessageSink(std::move(sink)); }
    void setAlarmLocation(AlarmLocation location) override { player_.setAlarmLocation(std::move(location)); }
    std::string statusLine() const override { return player_.statusLine().toStdString(); }
    bool savePicture(const std::string& file) const override
    {
        const QImage picture = player_.picture();
        return !picture.isNull() && picture.save(QString::fromStdString(file), "PNG");
    }

private:
    StreamingPlayer player_;
};

} // namespace

extern "C" ScenarioPlayer* orvaneScenarioPlayer(const ConsoleSettings& settings, const std::string& programFolder,
                                                Trace& trace)
{
    // Must come first: Qt aborts when a widget is constructed without an application.
    ensureApplication();
    return new HiddenStreamingPlayer(settings, programFolder, trace);
}
