#pragma once
#include <QString>

// The program folder: the folder of the executable. When it is not writable (a system-wide
// install), the per-user data folder takes its place for the files the program writes.
namespace ProgramFolder {
// Folder the program reads its files from and writes them to; no trailing slash.
QString Path();
// Full path of `name` inside the program folder.
QString File(const QString& name);
// The folder to use: the executable's when it is writable, else `dataDir`, which gets copies of
// the shipped lists and settings the first time.
QString Choose(const QString& exeDir, bool exeDirWritable, const QString& dataDir);
// Overrides the folder (tests, and the demo run); empty restores the default.
void SetOverride(const QString& dir);
}
