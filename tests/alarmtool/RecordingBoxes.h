#pragma once
#include "MessageBoxes.h"

#include <functional>
#include <string>
#include <vector>

// Records each box instead of showing it; `onShow` runs while it would be shown.
class RecordingBoxes : public MessageBoxes {
public:
    void show(const std::string& text) override
    {
        texts.push_back(text);
        if (onShow)
            onShow(text);
    }

    std::vector<std::string> texts;
    std::function<void(const std::string&)> onShow;
};
