#pragma once
#include "Dialogs.h"

#include <functional>
#include <string>
#include <vector>

// Records every message box instead of showing it. `onShow`, when set, runs
// while the box would be on screen.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        BoxIcon icon;
        std::string title;
        std::string text;
    };

    void showMessage(BoxIcon icon, const std::string& title, const std::string& text) override
    {
        boxes.push_back({icon, title, text});
        if (onShow)
            onShow(boxes.back());
    }

    std::vector<Box> boxes;
    std::function<void(const Box&)> onShow;
};
