#pragma once
// The kind of a picture told from its first bytes.
#include <QByteArray>

enum class ImageType { NoImage, Bmp, Gif, Gif89, Png, Jpg };

// Tests, in this order: "GIF8" + '9' (Gif89), "GIF8" (Gif), "BM" (Bmp), 0x89 "PNG" (Png),
// 0xFF 0xD8 (Jpg); anything else, also data too short for a test, is NoImage.
ImageType KindOfImage(const QByteArray& start);

// The longest signature: a banner shorter than this is not taken as a picture.
constexpr int ImageSignatureLength = 5;
