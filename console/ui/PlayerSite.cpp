#include "PlayerSite.h"

#include "Failure.h"
#include "PlayerControl.h"

#include <QWidget>

#include <cmath>
#include <sstream>

void PlayerSite::setHeight(float height)
{
    if (!std::isfinite(height) || height < 0.0f || height > float(QWIDGETSIZE_MAX)) {
        std::ostringstream text;
        text << failure_text::InvalidArgument << ": Height (dispatch id 0x" << std::hex << dispid::Height
             << std::dec << ") " << height << " is no height for the player's place";
        throw Failure(text.str());
    }
    place_->resize(place_->width(), static_cast<int>(std::lround(height)));
}
