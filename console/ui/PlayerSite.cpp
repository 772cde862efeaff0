/*
 * Resizes the hosted player's place to a given pixel height, keeping its width and throwing
 * Failure for a height no widget can have.
 */
#include "PlayerSite.h"

#include "Failure.h"
#include "PlayerControl.h"

#include <QWidget>

#include <cmath>
#include <charconv>
#include <string>

void PlayerSite::setHeight(float height)
{
    // The range check comes first because a NaN or oversized float has no defined rounding to int.
    if (!std::isfinite(height) || height < 0.0f || height > float(QWIDGETSIZE_MAX)) {
        char id[16];
        const auto end = std::to_chars(id, id + sizeof id, dispid::Height, 16).ptr;
        throw Failure(std::string(failure_text::InvalidArgument) + ": Height (dispatch id 0x" + std::string(id, end)
                      + ") " + std::to_string(height) + " is no height for the player's place");
    }
    place_->resize(place_->width(), static_cast<int>(std::lround(height)));
}
