/*
 * Draws skin-tinted SVG icons. TintedSvg swaps the fixed grey marker for a colour from a skin
 * section, and scaledPixmap passes those tinted bytes with a pixel size to the process-wide Drawn
 * cache, which renders a picture on its first request. The cache is shared by every engine and by
 * one detached worker thread, all guarded by a single mutex. RenderSkinIconAhead queues keys for
 * that worker so that a later paint finds the image ready. Keys hold the whole tinted SVG, so a
 * colour change produces new keys and old entries are never invalidated.
 */
#include "app/TSkinIconEngine.h"

#include "app/SkinStyleSheet.h"
#include "app/TSkinManager.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <deque>
#include <mutex>
#include <thread>

namespace {
// Matched as exact bytes, so the pictures must spell the tint in this form, lowercase with six
// digits.
const QByteArray kTint = QByteArrayLiteral("#7f7f7f");

// Keeps the picture's proportions, centred in `rect`.
void DrawCentred(QSvgRenderer& r, QPainter* painter, const QRect& rect)
{
    QSizeF size = r.defaultSize();
    // Worked case: a 24×16 picture in a 32×32 rect scales to 32×21.33, then is centred with 5.33
    // px above and below.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - size.width()) / 2,
        rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
    r.render(painter, target);
}

QImage Render(const QByteArray& svg, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // An empty size, or one that cannot be allocated, gives a null image that is returned undrawn.
    if (image.isNull())
        return image;
    // Cleared first, so an invalid SVG still gives a blank image of the requested size.
    image.fill(Qt::transparent);
    QSvgRenderer r(svg);
    if (r.isValid()) {
        QPainter p(&image);
        DrawCentred(r, &p, image.rect());
    }
    return image;
}

// The pictures drawn so far, by their tinted SVG and size in pixels, for every engine and any
// thread: each is drawn once (its first paint, or a worker ahead of it), not at every paint.
struct DrawnKey {
    QByteArray svg;
    QSize size;
    bool operator==(const DrawnKey&) const = default;
};

size_t qHash(const DrawnKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.svg, key.size.width(), key.size.height());
}

class Drawn {
public:
    static Drawn& Instance()
    {
        static Drawn* const drawn = new Drawn;  // never destroyed: a worker may still draw at exit
        return *drawn;
    }
    QImage Find(const DrawnKey& key)
    {
        std::lock_guard lock(FMutex);
        return FImages.value(key);
    }
    QImage Get(const DrawnKey& key)
    {
        // Render runs outside the lock, so two threads missing the same key may both draw it; the
        // later insert replaces an identical picture.
        QImage image = Find(key);
        if (image.isNull()) {
            image = Render(key.svg, key.size);
            std::lock_guard lock(FMutex);
            if (FImages.size() >= kMaxKept)  // a few skins' worth; a skin change after that starts over
                FImages.clear();
            FImages.insert(key, image);
        }
        return image;
    }
    // Draws `key` on the worker, which runs while pictures are asked for and ends when none is left.
    void Ahead(DrawnKey key)
    {
        // The push and the FWorking test share one lock, so a key queued while the worker is
        // finding the queue empty is either taken by it or starts a new worker.
        std::lock_guard lock(FMutex);
        FAhead.push_back(std::move(key));
        if (FWorking)
            return;
        FWorking = true;
        // The thread captures this; Instance never destroys the object, so the pointer stays valid
        // for the detached thread.
        std::thread([this] {
            for (;;) {
                DrawnKey next;
                {
                    std::lock_guard lock(FMutex);
                    if (FAhead.empty()) {
                        // Cleared under the same lock that saw the queue empty, which keeps at
                        // most one worker running.
                        FWorking = false;
                        return;
                    }
                    next = std::move(FAhead.front());
                    FAhead.pop_front();
                }
                // Drawing happens outside the lock, so the UI thread's Find calls wait only for
                // the hash lookups.
                Get(next);
            }
        }).detach();
    }

private:
    static constexpr qsizetype kMaxKept = 256;
    std::mutex FMutex;
    QHash<DrawnKey, QImage> FImages;
    std::deque<DrawnKey> FAhead;
    bool FWorking = false;
};
}

TSkinIconEngine::TSkinIconEngine(const QString& svgPath, TSkinManager* skins, const QString& section)
    : Skins(skins)
    , Section(section)
{
    // Registers the compiled-in resources before the open, so ":/img/..." paths can be read
    // without a TSkinManager.
    TSkinManager::RegisterResources();
    QFile f(svgPath);
    // When the open fails, Svg stays empty; isNull then reports it and RenderSkinIconAhead skips
    // it.
    if (f.open(QIODevice::ReadOnly))
        Svg = f.readAll();
}

QByteArray TSkinIconEngine::TintedSvg(QIcon::Mode mode, QIcon::State state) const
{
    // With no manager, or once the QPointer has gone null because the manager was destroyed, the
    // marker grey stays as drawn.
    if (!Skins)
        return Svg;
    const TSkinSection& s = Skins->Section(Section);
    // The On state takes the hot font colour; for Disabled, that colour is then mixed with Color2
    // by SkinMix at 0.55.
    QRgb color = state == QIcon::On ? s.HotFontColor : s.FontColor;
    if (mode == QIcon::Disabled)
        color = SkinMix(color, s.Color2, 0.55);
    QByteArray out = Svg;
    // QColor::name gives a lowercase "#rrggbb", the same seven bytes as the marker.
    out.replace(kTint, QColor(color).name(QColor::HexRgb).toLatin1());
    return out;
}

void TSkinIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // Renders into the painter on every call and does not use the shared cache.
    QSvgRenderer r(TintedSvg(mode, state));
    if (r.isValid())
        DrawCentred(r, painter, rect);
}

QPixmap TSkinIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TSkinIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // Keys are in device pixels: 16×16 at scale 2 is drawn and cached at 32×32, then given ratio 2
    // so it lays out as 16×16.
    const QSize pixels = size * scale;
    if (pixels.isEmpty())
        return QPixmap();
    QPixmap pm = QPixmap::fromImage(Drawn::Instance().Get({ TintedSvg(mode, state), pixels }));
    pm.setDevicePixelRatio(scale);
    return pm;
}

QSize TSkinIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Every requested size is reported as available, since the SVG scales to any size.
    return size;
}

QIconEngine* TSkinIconEngine::clone() const
{
    return new TSkinIconEngine(*this);
}

QString TSkinIconEngine::key() const
{
    return QStringLiteral("TSkinIconEngine");
}

bool TSkinIconEngine::isNull()
{
    return Svg.isEmpty();
}

QIcon SkinIcon(const QString& name, TSkinManager* skins, const QString& section)
{
    return QIcon(new TSkinIconEngine(QStringLiteral(":/img/%1.svg").arg(name), skins, section));
}

namespace {
DrawnKey KeyOf(const QString& name, TSkinManager* skins, const QString& section, const QSize& size)
{
    // Uses a temporary engine to get the same Normal/Off bytes a paint would produce, so the
    // queued key matches the key that paint later looks up.
    const TSkinIconEngine engine(QStringLiteral(":/img/%1.svg").arg(name), skins, section);
    return { engine.TintedSvg(QIcon::Normal, QIcon::Off), size };
}
}

void RenderSkinIconAhead(const QString& name, TSkinManager* skins, const QString& section, const QSize& size)
{
    if (size.isEmpty())
        return;
    DrawnKey key = KeyOf(name, skins, section, size);
    // A key that is queued but not yet drawn can be queued again; Get then finds it cached and
    // does no work.
    if (key.svg.isEmpty() || !Drawn::Instance().Find(key).isNull())
        return;
    Drawn::Instance().Ahead(std::move(key));
}

bool SkinIconIsDrawn(const QString& name, TSkinManager* skins, const QString& section, const QSize& size)
{
    return !Drawn::Instance().Find(KeyOf(name, skins, section, size)).isNull();
}
