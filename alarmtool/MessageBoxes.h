#pragma once
#include <string>

// The tool's message boxes: modal, one OK button, the warning icon, the
// program's name as title. The program shows real boxes; tests record them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns once the box has been dismissed.
    virtual void show(const std::string& text) = 0;
};
