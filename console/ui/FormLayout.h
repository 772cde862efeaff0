#pragma once
#include "FormControls.h"

#include <string>

class QFont;
class QWidget;

// Creates every control of the window at its place, with its caption, initial
// content, tag, name and accessible texts, and sets the focus order.
class FormLayout {
public:
    // The player widget takes the player's place; without one (tests with a
    // recording player) an empty frame stands there.
    static FormControls build(QWidget* form, QWidget* playerWidget, const std::string& devicePassword);

    // The window's font: the measures were laid out for a small dialog font of
    // Arial's widths; the Chinese captions fall back to the system's CJK font.
    static QFont dialogFont();
};
