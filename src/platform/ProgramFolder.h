#pragma once
#include <QString>

// The program folder: the folder of the executable. When it is not writable (a system-wide
// install), the per-user data folder takes its place for the files the program writes.
namespace ProgramFolder {
// Folder the program reads its files from and writes them to; no trailing slash.
QString Path();
// Full path of `name` inside the program folder.
QString File(const QString& name);
// Overrides the folder (tests, and the demo run); empty restores the default.
void SetOverride(const QString& dir);
}
