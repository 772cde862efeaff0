#pragma once
#include "Dialogs.h"

#include <cstddef>
#include <string>

// The text made fit for a message box: bytes that are no UTF-8 become U+FFFD,
// and a text longer than maxBytes is cut at a character boundary with a note
// of its full length. Replies of the job server and messages of the catalogue
// reader reach the boxes as they came, and may be megabytes of any bytes.
std::string readableText(const std::string& text, std::size_t maxBytes);

// Passes every box on to the dialogs given, its title and text made readable.
class ReadableDialogs : public Dialogs {
public:
    static constexpr std::size_t MaxTextBytes = 4000;

    explicit ReadableDialogs(Dialogs& shown) : shown_(shown) {}
    void showMessage(BoxIcon icon, const std::string& title, const std::string& text) override;

private:
    Dialogs& shown_;
};
