#pragma once
#include <string>

class Dialogs;
class QObject;
class Trace;

// Appends every trace entry to `file`. When the file cannot be opened or
// written, one box says why, shown on the thread of `window` whichever thread
// wrote the entry, and the console goes on with the trace in memory only.
void appendTraceTo(Trace& trace, const std::string& file, QObject& window, Dialogs& dialogs);
