#pragma once
#include <QComboBox>
#include <QStringList>

// The texts of a list's entries, in order.
inline QStringList entriesOf(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}
