#include "ConsoleApplication.h"

int main(int argc, char* argv[])
{
    return ConsoleApplication(argc, argv).run();
}
