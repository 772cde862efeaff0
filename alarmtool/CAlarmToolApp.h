#pragma once

// Start-up of the tool: the socket layer, then the dialog, modal until closed.
class CAlarmToolApp {
public:
    // The program's exit code.
    int InitInstance();
};
