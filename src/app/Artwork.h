#pragma once
// The program's pictures, by name, from the resources (":/img/<name>.svg" or ".png").
// A picture that is missing is drawn as a plain placeholder so the window stays usable.
#include <QIcon>
#include <QString>

namespace Artwork {
QIcon Image(const QString& name);
// The image lists of the main window.
QIcon Playlist(int index);   // 0: "melody" (the current row), 1: the info picture
}

// The pictures of the main window's fold buttons, loop, random and title-bar items
// (the window's image list `ilShowHide`).
namespace ShowHideImage {
constexpr int PlaylistShown = 0;  // the fold button while the playlist shows
constexpr int PlaylistHidden = 1;
constexpr int AdsShown = 2;
constexpr int AdsHidden = 3;
constexpr int Loop = 4;
constexpr int Random = 5;
constexpr int RadioOff = 6;
constexpr int RadioOn = 7;
constexpr int Refresh = 8;
}  // namespace ShowHideImage
