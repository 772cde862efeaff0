#pragma once
#include <QImage>

#include <string>

// What a player keeps of its camera for the tester's evidence: the picture
// as the camera sent it and clips of its coded stream. The streaming player
// has it; a player without a camera stream has not.
class EvidenceSource {
public:
    virtual ~EvidenceSource() = default;

    // The camera's name; empty without a camera.
    virtual std::string cameraName() const = 0;
    // The newest picture at the camera's own size, before the picture
    // adjustments; null when none has come.
    virtual QImage fullPicture() const = 0;
    // Starts a clip into `file` (Matroska) that begins the clip's pre-roll
    // before now; throws Failure when it cannot.
    virtual void startClip(const std::string& file) = 0;
    // Ends the clip and closes its file; throws Failure when writing failed.
    virtual void stopClip() = 0;
    virtual bool recording() const = 0;
    // A note for the tester on the player's status line.
    virtual void tell(const std::string& note) = 0;
};
