/*
 * Maps the console's lopsided picture values onto the stream balance, each side of 0 with its own
 * slope.
 */
#include "PictureBalance.h"

namespace {

double scaled(int value, double minimum, double neutral, double maximum)
{
    // For contrast, 50 gives 1.5 and -5 gives 0.
    return value >= 0 ? neutral + value / 100.0 * (maximum - neutral) : neutral + value / 5.0 * (neutral - minimum);
}

} // namespace

Balance balanceOf(const PictureValues& picture)
{
    Balance balance;
    balance.brightness = scaled(picture.brightness, -1, 0, 1);
    balance.contrast = scaled(picture.contrast, 0, 1, 2);
    balance.saturation = scaled(picture.saturation, 0, 1, 2);
    balance.hue = scaled(picture.hue, -1, 0, 1);
    return balance;
}
