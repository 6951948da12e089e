#pragma once
// The version information of a file.
#include <QString>

// The product version of `fileName` as "%u.%u.%u.%u" (major.minor.release.build), or "" when the
// file cannot be read or carries no version information. On Linux the version is the program's
// ELF note (name "Orvanta"); on Windows it is the fixed part of the version resource.
// Blocks on file reading; any thread.
QString VersionOfFile(const QString& fileName);

// The version of the running program's own executable; "" when it has none.
QString RunningVersion();
