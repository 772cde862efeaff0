/*
 * Replaces the password character of one box and leaves other hints to the base style.
 */
#include "PasswordStyle.h"

#include <QWidget>

PasswordStyle::PasswordStyle(QWidget* box)
{
    // setStyle does not take ownership, so the parent link deletes the style with its box.
    setParent(box);
    box->setStyle(this);
}

int PasswordStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
