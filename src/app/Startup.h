#pragma once

// Runs the whole program: the single-instance guard, the application, the main window and the
// message loop. Returns the process exit code.
int RunProgram(int argc, char** argv);

// Tahoma 8 pt as the program was drawn for; fontconfig does not scan Wine's font folder, so the
// file is registered here. DejaVu Sans stands in when it is missing.
void SetUpFont();

struct InstallSettings;
// The installation's settings from options.ini in the program folder.
InstallSettings ReadInstallSettings();
