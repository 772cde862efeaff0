/*
 * Runs the audit command: parses the arguments, loads the optional truth file, gets the frame
 * stamps, narrows them to one camera and prints what auditFrames finds. Stamps read from pictures
 * get their clock from the truth's sessions before the audit, because gaps are matched to faults
 * by time. Findings go to one stream and errors to the other, and the return value tells the
 * outcomes apart.
 */
#include "AuditCommand.h"

#include "FrameAudit.h"
#include "RecordingReader.h"
#include "WholeNumber.h"

#include <optional>

int runAudit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string recording, truth;
    std::optional<int> camera;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Checked before either option takes its value, so the ++i below cannot run past the
            // end of args.
            if ((arg == "--truth" || arg == "--camera") && i + 1 == args.size())
                throw std::invalid_argument(arg + " needs a value");
            if (arg == "--truth")
                truth = args[++i];
            else if (arg == "--camera")
                camera = wholeNumber(arg, args[++i], 1, 65535);
            else if (!arg.empty() && arg.front() == '-')
                throw std::invalid_argument("unknown option: " + arg);
            else if (recording.empty())
                recording = arg;
            else
                throw std::invalid_argument("one recording only");
        }
        if (recording.empty())
            throw std::invalid_argument("usage: camsim audit RECORDING [--truth FILE] [--camera N]");
    } catch (const std::invalid_argument& error) {
        err << "camsim audit: " << error.what() << "\n";
        return 2;
    }
    try {
        const Truth told = truth.empty() ? Truth{} : readTruth(truth);
        RecordingFrames frames = readRecording(recording);
        if (frames.stamps.empty()) {
            // A recorder dropped the stamps: the numbers drawn in the pictures tell the same.
            frames = readRecordingPictures(recording, camera.value_or(1));
            if (frames.stamps.empty())
                throw UnreadableRecording(recording + ": no frame carries camsim's frame stamp or frame number");
            // Without a truth file there are no sessions, and the stamps stay as they were read.
            clockFromSessions(frames.stamps, told.sessions);
        }
        // One camera's frames: the one asked for, else the first one met.
        const int wanted = camera.value_or(frames.stamps.front().camera);
        std::erase_if(frames.stamps, [wanted](const FrameStamp& stamp) { return stamp.camera != wanted; });
        if (frames.stamps.empty())
            throw UnreadableRecording(recording + ": no frame of camera " + std::to_string(wanted));
        AuditResult result = auditFrames(frames.stamps, told.faults);
        if (truth.empty()) {
            for (FrameRun& gap : result.gaps)
                gap.fault.reset();
        }
        out << auditLines(result) << std::flush;
        // Only missing frames decide between 0 and 1: a gap explained by a fault still gives 1,
        // while repeated or late frames alone give 0.
        return result.missing == 0 ? 0 : 1;
    } catch (const std::runtime_error& error) {
        err << "camsim audit: " << error.what() << "\n";
        return 2;
    }
}
