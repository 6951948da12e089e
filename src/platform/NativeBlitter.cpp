/*
 * Implements the blitter with raw XCB requests on the toolkit's own connection. Possible checks
 * once per process that the screen's format matches Format_RGB32, and Create checks once per
 * window that its depth is 24 before making a graphics context for it. Images are uploaded in
 * chunks that fit the server's maximum request size. A kept pixmap lets later frames be copied
 * inside the server, and fills send many rectangles in one request. Flush writes the queue unless
 * a Batch on this thread holds it back; in that case the outermost Batch's destructor writes it.
 */
#include "platform/NativeBlitter.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Null on any platform other than xcb, which callers treat as "draw the usual way".
xcb_connection_t* Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The screen's root visual, when it is true colour with 8-bit red, green and blue at the places
// Format_RGB32 has them, and 24-bit pixels travel as 32 bits, least significant byte first.
bool FittingFormat(xcb_connection_t* c)
{
    // Every check reads the connection's setup data, so no round trip to the server is made.
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool format = false;
    // The last depth-24 entry decides. Its pixels must be stored in 32 bits with rows padded to 32
    // bits, so a row of w pixels is exactly 4·w bytes.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 24)
            format = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!format)
        return false;
    // Only the first screen is checked.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || screen->root_depth != 24)
        return false;
    // Searches every depth for the root visual's description; a root visual that is not found
    // counts as not fitting.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                       && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    return false;
}

// Batches open on this thread and the connection a held-back Flush was for.
thread_local int gBatches = 0;
thread_local xcb_connection_t* gHeld = nullptr;
}

bool NativeBlitter::Possible()
{
    // The format is probed once per process, but Connection is asked again on each call, so
    // without an xcb connection the answer is still false.
    static const bool possible = [] {
        xcb_connection_t* c = Connection();
        return c && FittingFormat(c);
    }();
    return possible && Connection();
}

void NativeBlitter::FlushToolkit()
{
    if (xcb_connection_t* c = Connection())
        xcb_flush(c);
}

std::unique_ptr<NativeBlitter> NativeBlitter::Create(WId window)
{
    if (!window || !Possible())
        return nullptr;
    xcb_connection_t* c = Connection();
    // Once per window: its depth must be the screen's (a window with an alpha channel is not).
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
    const bool fits = geometry && geometry->depth == 24;
    free(geometry);
    if (!fits)
        return nullptr;
    std::unique_ptr<NativeBlitter> b(new NativeBlitter);
    b->FConnection = c;
    b->FWindow = window;
    // The context is created on the window, so it suits depth-24 drawables on that screen.
    b->FGc = xcb_generate_id(c);
    // No exposure events for copies: each would wake the program for nothing.
    const uint32_t values[] = { 0 };
    xcb_create_gc(c, b->FGc, xcb_drawable_t(window), XCB_GC_GRAPHICS_EXPOSURES, values);
    // The maximum request length is given in 4-byte units, so 65535 units are 262140 bytes.
    b->FMaxRequest = size_t(xcb_get_maximum_request_length(c)) * 4;
    return b;
}

NativeBlitter::~NativeBlitter()
{
    auto* c = static_cast<xcb_connection_t*>(FConnection);
    // The pixmap and context are freed and flushed at once, so the server releases them even if
    // nothing else is sent.
    if (FKept)
        xcb_free_pixmap(c, FKept);
    xcb_free_gc(c, FGc);
    xcb_flush(c);
}

void NativeBlitter::Put(quint32 drawable, const QImage& image, const QRect& area, QPoint to)
{
    auto* c = static_cast<xcb_connection_t*>(FConnection);
    // The area is clipped to the image; any format other than Format_RGB32 draws nothing.
    const QRect rect = area & image.rect();
    if (rect.isEmpty() || image.format() != QImage::Format_RGB32)
        return;
    // Shifts the target by what clipping cut from the top-left, so each pixel lands where it would
    // have unclipped.
    to += rect.topLeft() - area.topLeft();
    const size_t rowBytes = size_t(rect.width()) * 4;
    const size_t header = sizeof(xcb_put_image_request_t);
    // Rows are grouped into as few requests as fit: with 262140 bytes per request and a 24-byte
    // header, 4000-byte rows (1000 pixels) go 65 per request.
    const int rowsPerRequest = int(std::max<size_t>((FMaxRequest - header) / rowBytes, 1));
    // When the sent rows are contiguous in the image (full width, no line padding), the image's
    // own memory is sent without copying.
    const bool whole = rect.left() == 0 && size_t(image.bytesPerLine()) == rowBytes;
    for (int y = rect.top(); y <= rect.bottom(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, rect.bottom() + 1 - y);
        const uchar* data = image.constBits() + y * image.bytesPerLine() + rect.left() * 4;
        if (!whole) {
            // Otherwise the rows are first packed into the reused FRows buffer, because a request
            // needs them back to back.
            FRows.resize(rowBytes * rows);
            for (int r = 0; r < rows; ++r)
                std::memcpy(FRows.data() + r * rowBytes, data + r * image.bytesPerLine(), rowBytes);
            data = FRows.data();
        }
        // A Z-pixmap at depth 24 with no left pad; coordinates are cut to X's 16-bit fields.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, FGc, uint16_t(rect.width()), uint16_t(rows),
                      int16_t(to.x()), int16_t(to.y() + y - rect.top()), 0, 24, uint32_t(rowBytes * rows), data);
    }
}

void NativeBlitter::PutImage(const QImage& image, const QRect& rect, QPoint to)
{
    Put(quint32(FWindow), image, rect, to);
}

void NativeBlitter::Keep(const QImage& image)
{
    auto* c = static_cast<xcb_connection_t*>(FConnection);
    // A pixmap of another size is freed and made anew; one of the same size is reused and
    // overwritten.
    if (FKept && FKeptSize != image.size()) {
        xcb_free_pixmap(c, FKept);
        FKept = 0;
    }
    // A rejected image (null or not Format_RGB32) leaves no key, so Keeps answers false even when
    // a same-size pixmap remains.
    FKeptKey = 0;
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return;
    if (!FKept) {
        FKept = xcb_generate_id(c);
        xcb_create_pixmap(c, 24, FKept, xcb_drawable_t(FWindow), uint16_t(image.width()), uint16_t(image.height()));
        FKeptSize = image.size();
    }
    Put(FKept, image, image.rect(), QPoint(0, 0));
    // cacheKey changes when the image is modified, so Keeps can tell a stale copy.
    FKeptKey = image.cacheKey();
}

void NativeBlitter::CopyKept(const QRect& rect, QPoint to)
{
    CopyPicture(FKept, rect, to);
}

void NativeBlitter::CopyPicture(quint32 picture, const QRect& rect, QPoint to)
{
    // No pixmap (0) or an empty rectangle sends nothing.
    if (!picture || rect.isEmpty())
        return;
    xcb_copy_area(static_cast<xcb_connection_t*>(FConnection), picture, xcb_drawable_t(FWindow), FGc,
                  int16_t(rect.x()), int16_t(rect.y()), int16_t(to.x()), int16_t(to.y()),
                  uint16_t(rect.width()), uint16_t(rect.height()));
}

void NativeBlitter::Fill(const QRect& rect, QRgb colour)
{
    Fill(&rect, 1, colour);
}

void NativeBlitter::Fill(const QRect* rects, size_t count, QRgb colour)
{
    auto* c = static_cast<xcb_connection_t*>(FConnection);
    // At most as many as fit in one request; callers send a few dozen.
    const size_t room = (FMaxRequest - sizeof(xcb_poly_fill_rectangle_request_t)) / sizeof(xcb_rectangle_t);
    FRects.resize(std::min(count, room) * sizeof(xcb_rectangle_t));
    auto* out = reinterpret_cast<xcb_rectangle_t*>(FRects.data());
    uint32_t n = 0;
    for (size_t i = 0; i < count && n < room; ++i)
        if (!rects[i].isEmpty())
            out[n++] = { int16_t(rects[i].x()), int16_t(rects[i].y()), uint16_t(rects[i].width()), uint16_t(rects[i].height()) };
    if (n == 0)
        return;
    // Only the low 24 bits form the pixel, matching the RGB masks checked at setup; alpha is
    // ignored.
    const quint32 pixel = colour & 0xffffff;
    // The foreground is changed only when it differs from the last colour set, which saves a
    // request per repeated fill.
    if (pixel != FForeground) {
        xcb_change_gc(c, FGc, XCB_GC_FOREGROUND, &pixel);
        FForeground = pixel;
    }
    xcb_poly_fill_rectangle(c, xcb_drawable_t(FWindow), FGc, n, out);
}

void NativeBlitter::Flush()
{
    auto* c = static_cast<xcb_connection_t*>(FConnection);
    // Held back only for the first connection seen in this batch; a blitter on another connection
    // flushes at once.
    if (gBatches > 0 && (!gHeld || gHeld == c)) {
        gHeld = c;
        return;
    }
    xcb_flush(c);
}

NativeBlitter::Batch::Batch()
{
    ++gBatches;
}

NativeBlitter::Batch::~Batch()
{
    // Only the outermost Batch on this thread writes, and it clears the held connection for the
    // next batch.
    if (--gBatches == 0 && gHeld)
        xcb_flush(std::exchange(gHeld, nullptr));
}
