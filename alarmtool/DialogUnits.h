#pragma once
#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units to pixels through the dialog font's average character size,
// the way dialog templates are laid out: a horizontal unit is a quarter of
// the average character width, a vertical unit an eighth of the character
// height, each result rounded to the nearest pixel.
class DialogUnits {
public:
    DialogUnits(int averageCharWidth, int charHeight);
    static DialogUnits forFont(const QFont& font);

    int x(int units) const;
    int y(int units) const;
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

    int averageCharWidth() const { return averageCharWidth_; }
    int charHeight() const { return charHeight_; }

private:
    int averageCharWidth_;
    int charHeight_;
};
