// Program entry: single instance, application set-up, the main window, the message loop.
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv);
}
