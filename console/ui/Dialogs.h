#pragma once
#include <string>

// Icon of a modal message box (styles 16, 48 and 64 of the system's boxes).
enum class BoxIcon { Critical, Exclamation, Information };

// Modal message boxes with one OK button. The program shows real boxes; tests
// put a recorder in its place.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(BoxIcon icon, const std::string& title, const std::string& text) = 0;
};
