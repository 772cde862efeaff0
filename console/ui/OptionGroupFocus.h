#pragma once
#include <QObject>

#include <initializer_list>
#include <vector>

class QRadioButton;

// Tab enters a group of option buttons at its chosen option, as desktop
// forms do: the group is one stop of the focus order, and the arrow keys move
// within it. (Qt would stop at whichever option comes first in the order.)
class OptionGroupFocus : public QObject {
public:
    OptionGroupFocus(std::initializer_list<QRadioButton*> options, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QRadioButton*> options_;
};
