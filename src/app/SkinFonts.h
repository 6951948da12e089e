#pragma once
// The program's font: Tahoma 8 pt (11 px), as the windows are laid out for it.
#include <QString>

// Registers Tahoma and Tahoma Bold from Debian's fonts-wine (fontconfig does not scan that
// folder) and makes Tahoma the application's font at 11 px, with DejaVu Sans standing in for it
// when it is missing. Call once after the QApplication exists. Returns the family in use.
QString ApplyProgramFont();
