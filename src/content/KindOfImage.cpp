/*
 * Classifies a picture by fixed leading-byte signatures, testing GIF first so a fifth byte '9'
 * marks Gif89.
 */
#include "KindOfImage.h"

ImageType KindOfImage(const QByteArray& start)
{
    if (start.startsWith("GIF8"))
        return start.size() > 4 && start[4] == '9' ? ImageType::Gif89 : ImageType::Gif;
    if (start.startsWith("BM"))
        return ImageType::Bmp;
    if (start.startsWith("\x89PNG"))
        return ImageType::Png;
    if (start.startsWith("\xFF\xD8"))
        return ImageType::Jpg;
    return ImageType::NoImage;
}
