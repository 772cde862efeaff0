/*
 * Saves snapshots, clips and bug reports as files named by subject and UTC time. Pictures and
 * recordings come from the evidence source, which also holds the truth about whether a clip is
 * running; this class remembers the paths of the last snapshot and clip. The bug report later
 * picks up those paths, and it works without a source too. A one-shot timer ends a clip that the
 * tester leaves running.
 */
#include "EvidenceKeeper.h"

#include "Dialogs.h"
#include "EvidenceSource.h"
#include "Failure.h"
#include "StreamSession.h"
#include "Trace.h"
#include "ZipWriter.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QtGlobal>

#include <cctype>
#include <filesystem>

namespace {

// A camera's name as a piece of a file name: it comes from the camera, so
// nothing in it may reach another folder or hide the file.
std::string fileNamePiece(const std::string& name)
{
    // "Gate 2/B" becomes "Gate_2_B", and ".." becomes "__", so neither a separator nor a leading
    // dot survives. The name is cut to 64 bytes first. The cast matters because isalnum is
    // undefined for negative char values.
    std::string piece;
    for (const char c : name.substr(0, 64))
        piece += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return piece.empty() ? "camera" : piece;
}

std::string utcNow()
{
    // The quoted T and Z are literal letters in Qt's format. The milliseconds keep files made
    // within the same second apart.
    return QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss.zzz'Z'").toStdString();
}

std::string baseName(const std::string& file) { return std::filesystem::path(file).filename().string(); }

} // namespace

EvidenceKeeper::EvidenceKeeper(EvidenceSource* source, const ConsoleSettings& settings, Trace& trace,
                               Dialogs& dialogs)
    : source_(source), settings_(settings), trace_(trace), dialogs_(dialogs)
{
    clipLimit_.setSingleShot(true);
    clipLimit_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(StreamSession::MaximumClip));
    connect(&clipLimit_, &QTimer::timeout, this, [this] {
        // Nobody up the stack can catch a Failure thrown from a timer, and Qt's event loop does
        // not carry exceptions, so it is shown here.
        try {
            stopClip();
        } catch (const Failure& failure) {
            dialogs_.showMessage(BoxIcon::Exclamation, "Orvane", failure.what());
        }
    });
}

std::string EvidenceKeeper::folder() const
{
    if (!settings_.EvidenceDir.empty())
        return settings_.EvidenceDir;
    // $XDG_DATA_HOME, or ~/.local/share without it.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("orvane/evidence").toStdString();
}

EvidenceSource& EvidenceKeeper::source() const
{
    // The methods that need a camera stream go through this check, so a player without one gives a
    // message instead of a null dereference.
    if (!source_)
        throw Failure("This player keeps no picture of a camera: set Player=stream");
    return *source_;
}

std::string EvidenceKeeper::fileFor(const std::string& what, const std::string& extension) const
{
    const std::string dir = folder();
    // mkpath also succeeds when the folder already exists, so this can run before every file.
    if (!QDir().mkpath(QString::fromStdString(dir)))
        throw Failure("Cannot make the evidence folder " + dir);
    return (std::filesystem::path(dir) / (what + "_" + utcNow() + "." + extension)).string();
}

std::string EvidenceKeeper::saveSnapshot()
{
    const QImage picture = source().fullPicture();
    if (picture.isNull())
        throw Failure("No picture to save: no camera has sent one yet");
    const std::string file = fileFor(fileNamePiece(source().cameraName()), "png");
    // The conversion to RGB888 drops any alpha channel; save() reports failure by its result, not
    // by throwing.
    if (!picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(file), "PNG"))
        throw Failure("Cannot write " + file);
    // Set only after the file was written, so a failed snapshot leaves the previous one for the
    // bug report.
    lastSnapshot_ = file;
    told("snapshot saved", std::to_string(picture.width()) + "x" + std::to_string(picture.height()), file);
    source().tell("snapshot saved: " + file);
    return file;
}

void EvidenceKeeper::toggleClip()
{
    if (source().recording()) {
        stopClip();
        return;
    }
    const std::string file = fileFor(fileNamePiece(source().cameraName()), "mkv");
    // The path is remembered and the limit started only after this call returns; if it throws,
    // lastClip_ still names the earlier clip and no timer runs.
    source().startClip(file);
    lastClip_ = file;
    clipLimit_.start();
}

void EvidenceKeeper::stopClip()
{
    // Stopped first, so the limit cannot fire later on a clip that was already ended by hand, even
    // if the next call throws.
    clipLimit_.stop();
    source().stopClip();
    source().tell("clip saved: " + lastClip_);
}

std::string EvidenceKeeper::saveBugReport()
{
    const std::string file = fileFor("bug-report", "zip");
    {
        // The block destroys the writer before the report is announced as saved.
        const std::unique_ptr<ZipWriter> writer = ZipWriter::open(file);
        ZipWriter& zip = *writer;
        std::string lines;
        // One JSON object per line, in the order entries() gives them.
        for (const auto& entry : trace_.entries())
            lines += entry->toJson() + "\n";
        zip.add("trace.jsonl", lines);
        std::string ini = "[Console]\n";
        // Uses the masked settings, never settings_ directly, because the zip is meant to be
        // handed on with passwords hidden.
        for (const auto& [key, value] : settings_.masked())
            ini += key + "=" + value + "\n";
        zip.add("orvane.ini", ini);
        std::string versions = std::string("Orvane bench ") + ORVANE_VERSION + "\nQt " + qVersion() + "\n";
        // Tests the pointer rather than calling source(), which would throw and deny a bug report
        // to players without a stream.
        if (source_)
            versions += StreamSessions::module().version() + "\n";
        zip.add("versions.txt", versions);
        // A clip still being written is not whole: only the last one ended.
        const bool clipWhole = !(source_ && source_->recording());
        // A path may be empty when nothing was saved yet, or name a file deleted since; both are
        // skipped. Inside the zip the file keeps just its base name, without the folders.
        for (const std::string& evidence : {lastSnapshot_, clipWhole ? lastClip_ : std::string()})
            if (!evidence.empty() && std::filesystem::exists(evidence))
                zip.addFile(baseName(evidence), evidence);
        zip.close();
    }
    // Traced after the zip is closed, so the report does not contain its own entry.
    told("bug report saved", "ok", file);
    return file;
}

void EvidenceKeeper::told(const std::string& what, const std::string& outcome, const std::string& file) const
{
    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Stream;
    entry.time = std::chrono::system_clock::now();
    entry.what = what;
    entry.outcome = outcome;
    entry.fields = {{"file", file}};
    trace_.add(std::move(entry));
}
