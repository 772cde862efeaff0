#pragma once
#include <QAbstractButton>

// A button's caption, and the name a screen reader reads for it: the two
// never differ.
inline void setCaption(QAbstractButton* button, const QString& caption)
{
    button->setText(caption);
    button->setAccessibleName(caption);
}
