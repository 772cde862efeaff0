#pragma once
#include <QCursor>
#include <QGuiApplication>

// The application-wide hourglass for as long as the object lives, so every
// way out of a blocking call, failures included, puts the pointer back.
class BusyPointer {
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};
