#pragma once
#include <QIcon>

// The tool's icon, a camera sensing motion, in a 32 × 32 and a 16 × 16 image
// of the 16 standard colours.
QIcon alarmIcon();
