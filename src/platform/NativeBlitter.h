#pragma once
// Draws pixels straight into one native window of the X server the program shows on, outside the
// toolkit's paint cycle. An animation step then costs one or two small X requests instead of a
// repaint and flush of the window's backing store (a posted update, the repaint manager, a
// painter, the flush). Only on X11 with 24-bit colour sent as 32-bit little-endian pixels, the
// layout of QImage::Format_RGB32; anywhere else Create gives null and the caller paints the usual
// way. What is drawn here is not in the toolkit's backing store: the window's owner must paint
// the same picture when the toolkit asks it to (an exposure), which it does from its own state.
// UI thread only, except that a blitter made on the UI thread may then be used by another thread,
// by one thread at a time, handed over under a lock (the connection itself can be shared between
// threads).
#include <QImage>
#include <QRect>
#include <QWindow>
#include <memory>
#include <vector>

class NativeBlitter {
public:
    // Whether drawing straight into windows works here (X11, a fitting pixel format).
    static bool Possible();
    // Sends what the toolkit has queued for the X server (the last paint of a window) now,
    // instead of when its event loop next waits. Nothing off X11.
    static void FlushToolkit();
    // A blitter for the native window `window` (QWidget::winId()); null when not Possible or the
    // window's depth differs from the screen's.
    static std::unique_ptr<NativeBlitter> Create(WId window);
    ~NativeBlitter();
    NativeBlitter(const NativeBlitter&) = delete;
    NativeBlitter& operator=(const NativeBlitter&) = delete;

    WId Window() const { return FWindow; }
    // Copies `rect` of `image` (Format_RGB32, device pixels) to `to` in the window.
    void PutImage(const QImage& image, const QRect& rect, QPoint to);
    // Keeps a copy of `image` (Format_RGB32) in the X server for CopyKept, replacing the last.
    void Keep(const QImage& image);
    bool HasKept() const { return FKept != 0; }
    // Whether the kept picture is `image` as it is now (unchanged since it was kept).
    bool Keeps(const QImage& image) const { return FKept != 0 && FKeptKey == image.cacheKey(); }
    // Copies `rect` of the kept picture to `to` in the window (done in the server).
    void CopyKept(const QRect& rect, QPoint to);
    // The server's id of the kept picture (0 for none), for CopyPicture of another blitter.
    quint32 KeptPicture() const { return FKept; }
    // Copies `rect` of the picture `picture` (another blitter's KeptPicture) to `to` in the window.
    void CopyPicture(quint32 picture, const QRect& rect, QPoint to);
    // Fills `rect` of the window with an opaque colour.
    void Fill(const QRect& rect, QRgb colour);
    // Fills `count` rectangles of the window with one opaque colour, in one request.
    void Fill(const QRect* rects, size_t count, QRgb colour);
    // Sends the requests made so far to the server; while a Batch lives, only when the last
    // Batch goes.
    void Flush();

    // Holds back the writes of Flush on this thread until the last Batch goes, so that the
    // pictures of one animation tick (a ticker step, a spectrum frame) reach the server in one
    // write. Counts for the thread it is made on.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

private:
    NativeBlitter() = default;
    void Put(quint32 drawable, const QImage& image, const QRect& rect, QPoint to);

    void* FConnection = nullptr;  // xcb_connection_t, the toolkit's own
    WId FWindow = 0;
    quint32 FGc = 0;
    quint32 FKept = 0;  // pixmap holding the kept picture, 0 for none
    QSize FKeptSize;
    qint64 FKeptKey = 0;  // the kept image's cacheKey()
    quint32 FForeground = 0;
    size_t FMaxRequest = 0;       // bytes
    std::vector<uchar> FRows;     // rows packed for a request, reused
    std::vector<char> FRects;     // rectangles packed for a request, reused
};
