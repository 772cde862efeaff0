/*
 * Calls the handler and turns what it throws into a critical box.
 */
#include "HandlerDispatcher.h"

#include <exception>

void HandlerDispatcher::run(const std::function<void()>& handler) const
{
    try {
        handler();
    } catch (const std::exception& failure) {
        dialogs_.showMessage(BoxIcon::Critical, "Orvane", failure.what());
    } catch (...) {
        // Such a value carries no text that could be shown.
        dialogs_.showMessage(BoxIcon::Critical, "Orvane", "Unexpected failure");
    }
}
