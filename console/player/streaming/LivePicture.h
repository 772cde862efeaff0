#pragma once
#include "PlayerStatus.h"
#include "StreamSession.h"

#include <QImage>

class QFontMetrics;
class QPainter;
class QRect;
class QString;

// The frame as an image over the pipeline's own memory: no copy, valid while
// the frame is.
QImage imageOf(const VideoFrame& frame);

// The frame as it came (the pipeline scaled it to the place), centred in
// `area`, the margins black, `mark` written at its top right (cameras write
// their own caption at the top left); without a frame, black with `mark` in
// its middle.
void paintPicture(QPainter& painter, const QRect& area, const VideoFrame& frame, const QString& mark);

// The status line as `width` pixels show it: whole where it fits; else the
// camera's name (cut to a third of the place at most), its state and motion
// and talk whole, then the note and the stream's details as far as they go.
QString fittedStatusLine(const QFontMetrics& metrics, int width, const PlayerStatus& status);

// The line fitted into `area`.
void paintStatusLine(QPainter& painter, const QRect& area, const PlayerStatus& status);
