#include "ConsoleApplication.h"

#include <csignal>

int main(int argc, char* argv[])
{
    // A peer that closes a connection the console still writes to fails
    // that write (EPIPE); it never ends the console.
    std::signal(SIGPIPE, SIG_IGN);
    return ConsoleApplication(argc, argv).run();
}
