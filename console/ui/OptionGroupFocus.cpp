/*
 * Redirects Tab and Backtab from an unchecked option to the checked one by filtering the focus
 * events of the group's buttons.
 */
#include "OptionGroupFocus.h"

#include <QFocusEvent>
#include <QRadioButton>

OptionGroupFocus::OptionGroupFocus(std::initializer_list<QRadioButton*> options, QObject* parent)
    : QObject(parent), options_(options)
{
    for (QRadioButton* option : options_)
        option->installEventFilter(this);
}

bool OptionGroupFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    auto* entered = static_cast<QRadioButton*>(watched);
    if ((reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || entered->isChecked())
        return false;
    for (QRadioButton* option : options_)
        if (option->isChecked())
            option->setFocus(reason);
    // The redirected focus event passes the filter because its button is checked. With no option
    // checked, focus stays where it entered.
    return false;
}
