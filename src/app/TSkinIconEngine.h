#pragma once
// Icons drawn from our SVG pictures, in the colours of the current skin. A picture marks the
// parts to tint with the colour #7f7f7f; they take the text colour of the given skin section
// at paint time, so a skin change needs only a repaint. Parts in other colours stay as drawn.
// Each picture is drawn once per colour and size and kept for all icons and threads.
#include <QIcon>
#include <QIconEngine>
#include <QPointer>

class TSkinManager;

class TSkinIconEngine : public QIconEngine {
public:
    // `svgPath`: a picture such as ":/img/play.svg". `skins` may be null: the picture as drawn.
    TSkinIconEngine(const QString& svgPath, TSkinManager* skins, const QString& section);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

    // The picture with its tint replaced by the colour used for `mode` and `state`.
    QByteArray TintedSvg(QIcon::Mode mode, QIcon::State state) const;

private:
    QByteArray Svg;
    QPointer<TSkinManager> Skins;
    QString Section;
};

// A skin-tinted icon of the picture ":/img/<name>.svg" in the text colour of `section`.
QIcon SkinIcon(const QString& name, TSkinManager* skins, const QString& section);
// Draws that icon at `size` pixels (normal, off) on a worker, so that the first paint that shows
// it finds it drawn. For the window's first picture; UI thread.
void RenderSkinIconAhead(const QString& name, TSkinManager* skins, const QString& section, const QSize& size);
// That picture is drawn and kept (for tests).
bool SkinIconIsDrawn(const QString& name, TSkinManager* skins, const QString& section, const QSize& size);
