#pragma once
#include <QProxyStyle>

// The look of the password box: an asterisk in place of each character, as
// the desktop shows it, instead of the style's dot. Owned by the box it is
// set on.
class PasswordStyle : public QProxyStyle {
public:
    explicit PasswordStyle(QWidget* box);
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};
