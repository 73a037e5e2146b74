// The pixel probe of a picture window: the cross-hair segments around one
// pixel (each stops one pixel short of it) and the text of the raw values
// under it, e.g. "<p align=right>5:7 [03A1 ]</p>" for a 12-bit mono pixel.
#ifndef VORNGUI_PICTURE_PIXELPROBE_H
#define VORNGUI_PICTURE_PIXELPROBE_H

#include <QLineF>
#include <QPoint>
#include <QSize>

#include <array>
#include <cstdint>
#include <string>

class PixelProbe {
public:
    enum Segment { Up = 0, Down = 1, Left = 2, Right = 3 };
    static std::array<QLineF, 4> crossHair(QPoint pixel, QSize image);

    // The values of pixel (x, y) of an image `width` wide: `components`
    // values of `source` and, when `intermediate` is given, three of it.
    // Empty outside the image or without a source.
    template <typename T>
    static std::string text(const T* source, const T* intermediate, int components, int x, int y, QSize image);
};

extern template std::string PixelProbe::text<uint8_t>(const uint8_t*, const uint8_t*, int, int, int, QSize);
extern template std::string PixelProbe::text<uint16_t>(const uint16_t*, const uint16_t*, int, int, int, QSize);

#endif
