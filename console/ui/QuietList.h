#pragma once
#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

// Changes to a list's entries that raise no selection handler: a list's handler
// runs only when an entry is selected, never when entries are added or removed,
// and a list filled this way shows no selection until one is made.
namespace quiet_list {

inline void replaceEntries(QComboBox* list, const QStringList& entries)
{
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(-1);
}

inline void append(QComboBox* list, const QString& entry)
{
    const QSignalBlocker quiet(list);
    const int selected = list->currentIndex();
    list->addItem(entry);
    list->setCurrentIndex(selected);
}

} // namespace quiet_list
