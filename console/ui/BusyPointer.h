#pragma once
#include <QCursor>
#include <QGuiApplication>

// The application-wide hourglass for as long as the object lives, so every
// way out of a blocking call, failures included, puts the pointer back.
// Without a window system (the scenario runner before its first camera)
// there is no pointer to change.
class BusyPointer {
public:
    BusyPointer() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyPointer()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    const bool shown_;
};
