#pragma once
#include <QString>

// Texts of the preset list's entries: the position number, followed by
// " (name)" when the position has a saved name.
namespace preset_entry {

inline QString text(int position, const QString& name = {})
{
    return name.isEmpty() ? QString::number(position) : QString("%1 (%2)").arg(position).arg(name);
}

// The characters after the first "(" less the entry's last character; an
// entry without "(" has no name.
inline QString name(const QString& entry)
{
    const qsizetype open = entry.indexOf('(');
    if (open < 0)
        return {};
    return entry.mid(open + 1, qMax<qsizetype>(0, entry.size() - open - 2));
}

} // namespace preset_entry
