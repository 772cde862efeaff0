#pragma once
#include "ConsoleSettings.h"

#include <QObject>
#include <QTimer>

#include <string>

class Dialogs;
class EvidenceSource;
class Trace;

// The tester's evidence, in EvidenceDir: F8's snapshot of the camera's
// picture at its own size (PNG), F9's clip of its coded stream (Matroska,
// from ClipPreSeconds before the first F9 to the second, at most 10
// minutes), and the bug report that gathers the trace, the settings with
// their passwords masked, the last snapshot and clip, and the versions. A
// file's name holds the camera's name and the UTC time.
class EvidenceKeeper : public QObject {
    Q_OBJECT
public:
    // `source` null: a player without a camera stream, which keeps nothing.
    EvidenceKeeper(EvidenceSource* source, const ConsoleSettings& settings, Trace& trace, Dialogs& dialogs);

    std::string folder() const;
    // The snapshot's file; throws Failure when there is no picture or the
    // file cannot be written.
    std::string saveSnapshot();
    // Starts a clip, or ends the one being written.
    void toggleClip();
    // The zip's file; throws Failure when it cannot be written.
    std::string saveBugReport();

    const std::string& lastSnapshot() const { return lastSnapshot_; }
    const std::string& lastClip() const { return lastClip_; }

private:
    EvidenceSource& source() const;
    // FOLDER/CAMERA_20261218T013045.123Z.EXTENSION, the folder made.
    std::string fileFor(const std::string& what, const std::string& extension) const;
    void stopClip();
    void told(const std::string& what, const std::string& outcome, const std::string& file) const;

    EvidenceSource* source_;
    const ConsoleSettings settings_;
    Trace& trace_;
    Dialogs& dialogs_;
    std::string lastSnapshot_;
    std::string lastClip_;
    QTimer clipLimit_;
};
