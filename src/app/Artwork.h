#pragma once
// The program's pictures, by name, from the resources (":/img/<name>.svg" or ".png").
// A picture that is missing is drawn as a plain placeholder so the window stays usable.
#include <QIcon>
#include <QString>

namespace Artwork {
QIcon Image(const QString& name);
// The image lists of the main window.
QIcon ShowHide(int index);   // 0..8: fold buttons, loop, random, radio off/on, refresh
QIcon Playlist(int index);   // 0: "melody" (the current row), 1: the info picture
}
