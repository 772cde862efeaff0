#pragma once
#include "Dialogs.h"

#include <functional>

// Runs every event handler of the window. A failure ends the handler where it
// happened, is shown in a critical box titled "Orvane", and the window goes on
// serving events: what the handler did before the failure stays done.
class HandlerDispatcher {
public:
    explicit HandlerDispatcher(Dialogs& dialogs) : dialogs_(dialogs) {}
    void run(const std::function<void()>& handler) const;

private:
    Dialogs& dialogs_;
};
