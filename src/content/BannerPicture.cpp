/*
 * Turns a downloaded banner file into cropped frames. The first bytes choose the Qt reader's
 * format. The size the picture declares is checked before any pixel is decoded. Each frame read is
 * cut to its centred visible part. DecodeOnWorker only installs DecodeBanner as the loader's
 * check.
 */
#include "BannerPicture.h"

#include "KindOfImage.h"
#include "TLoader.h"
#include "platform/AppError.h"

#include <QFile>
#include <QImageReader>

namespace {
// Maps a kind to the format name QImageReader expects; NoImage gives an empty name.
QByteArray FormatOf(ImageType kind)
{
    switch (kind) {
    case ImageType::Bmp: return "bmp";
    case ImageType::Gif:
    case ImageType::Gif89: return "gif";
    case ImageType::Png: return "png";
    case ImageType::Jpg: return "jpeg";
    case ImageType::NoImage: break;
    }
    return {};
}

// The part of `image` that a view of `visible` shows when it centres the picture.
QImage Visible(const QImage& image, QSize visible)
{
    // An invalid `visible` or a picture that already fits is returned whole.
    if (!visible.isValid() || (image.width() <= visible.width() && image.height() <= visible.height()))
        return image;
    const int w = std::min(image.width(), visible.width());
    const int h = std::min(image.height(), visible.height());
    // Example: a 600 x 200 frame in a 400 x 300 view keeps w 400 and h 200, copied from (100, 0).
    return image.copy((image.width() - w) / 2, (image.height() - h) / 2, w, h);
}
}

BannerPicture DecodeBanner(const QString& file, QSize visible)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read the banner: %1").arg(f.errorString()));
    // peek leaves the file position at 0, so the reader still sees the signature.
    const QByteArray head = f.peek(ImageSignatureLength);
    // Too short for a signature, or not a picture (an error page): refused.
    const ImageType kind = KindOfImage(head);
    if (head.size() < ImageSignatureLength || kind == ImageType::NoImage)
        throw AppError(QStringLiteral("the banner is not a picture"));
    QImageReader reader(&f, FormatOf(kind));
    // The reader keeps the format from the signature and does not guess another one from the
    // content.
    reader.setDecideFormatFromContent(false);
    // size() reads only the header, so an oversized picture is refused before it is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > MaxBannerSide || size.height() > MaxBannerSide)
        throw AppError(QStringLiteral("the banner declares a size of %1 x %2").arg(size.width()).arg(size.height()));
    BannerPicture out;
    const bool animated = kind == ImageType::Gif || kind == ImageType::Gif89;
    while (out.Frames.size() < (animated ? MaxBannerFrames : 1)) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        out.Frames << Visible(frame, visible);
        // A GIF delay under 20 ms (0 or 10, say) becomes 20.
        out.DelaysMs << (animated ? std::max(reader.nextImageDelay(), 20) : 0);
        if (!animated || !reader.canRead())
            break;
    }
    // Nothing read, even for an animation, means failure with the reader's own message.
    if (out.Frames.isEmpty())
        throw AppError(QStringLiteral("the banner cannot be decoded: %1").arg(reader.errorString()));
    return out;
}

void DecodeOnWorker(TLoader& loader, QSize visible, std::shared_ptr<BannerPicture> out)
{
    // The closure holds its own share of `out`, and an AppError from DecodeBanner leaves Check.
    loader.Check = [visible, out](const QString& file) { *out = DecodeBanner(file, visible); };
}
