#pragma once
#include "StreamSession.h"

#include <QImage>

class QPainter;
class QRect;
class QString;

// The frame as an image over the pipeline's own memory: no copy, valid while
// the frame is.
QImage imageOf(const VideoFrame& frame);

// The frame as it came (the pipeline scaled it to the place), centred in
// `area`, the margins black, `mark` written at its top left; all black
// without a frame.
void paintPicture(QPainter& painter, const QRect& area, const VideoFrame& frame, const QString& mark);

// The status line, cut in the middle with an ellipsis where it is longer
// than `area`.
void paintStatusLine(QPainter& painter, const QRect& area, const QString& line);
