#pragma once
// A downloaded banner picture, decoded off the UI thread.
//
// The kind comes from the first bytes (KindOfImage), the size the picture declares is checked
// before anything is decoded, and every frame is cut to the part that a centred view of `visible`
// shows, so the UI thread only turns small images into pixmaps.
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>

class TLoader;

struct BannerPicture {
    QList<QImage> Frames;  // one for a still picture; in order for an animated GIF
    QList<int> DelaysMs;   // how long each frame stays (GIF), 0 for a still picture
    bool Animated() const { return Frames.size() > 1; }
};

// A side larger than this is not decoded at all.
constexpr int MaxBannerSide = 4096;
// An animation keeps at most this many frames (the rest is not decoded).
constexpr int MaxBannerFrames = 200;

// Decodes the picture file `file`. Throws AppError when it is not one of the known kinds, declares
// a size over MaxBannerSide or cannot be decoded. Any thread; blocks.
BannerPicture DecodeBanner(const QString& file, QSize visible);
// Makes `loader` decode its downloaded picture on its own thread before it replaces the file:
// a picture that does not decode fails the download; one that does is left in `*out`.
void DecodeOnWorker(TLoader& loader, QSize visible, std::shared_ptr<BannerPicture> out);
