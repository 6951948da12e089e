#pragma once

// Runs the whole program: the single-instance guard, the application, the main window and the
// message loop. Returns the process exit code.
int RunProgram(int argc, char** argv);

struct InstallSettings;
// The installation's settings from options.ini in the program folder.
InstallSettings ReadInstallSettings();
