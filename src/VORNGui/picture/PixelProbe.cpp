/*
 * Works out the cross-hair geometry and the HTML text for one pixel, without keeping any state.
 * The text method checks the position first, then turns it into an offset into the interleaved
 * samples and has pixelProbeValues append them as hexadecimal.
 */
#include "PixelProbe.h"

#include <cstdio>

std::array<QLineF, 4> PixelProbe::crossHair(QPoint pixel, QSize image) {
    const int x = pixel.x(), y = pixel.y();
    std::array<QLineF, 4> segments;
    segments[Up] = QLineF(x, 0, x, y - 1);
    segments[Down] = QLineF(x, y + 1, x, image.height() - 1);
    segments[Left] = QLineF(0, y, x - 1, y);
    segments[Right] = QLineF(x + 1, y, image.width() - 1, y);
    return segments;
}

namespace {

template <typename T>
void pixelProbeValues(std::string& out, const T* values, int count) {
    // Two hex digits for one-byte samples and four otherwise, zero-padded so that the text keeps
    // its width as values change.
    const int width = sizeof(T) == 1 ? 2 : 4;
    char text[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%0*X ", width, static_cast<unsigned>(values[i]));
        out += text;
    }
}

}  // namespace

template <typename T>
std::string PixelProbe::text(const T* source, const T* intermediate, int components, int x, int y, QSize image) {
    if (!source || x < 0 || y < 0 || x >= image.width() || y >= image.height() || components < 1) return {};
    // Widened before multiplying, so a large image does not overflow int. In an image 640 wide,
    // 5:7 is pixel 4485, and with three components its values start at 13455.
    const size_t p = static_cast<size_t>(x) + static_cast<size_t>(image.width()) * static_cast<size_t>(y);
    std::string out = "<p align=right>" + std::to_string(x) + ":" + std::to_string(y) + " [";
    pixelProbeValues(out, source + p * static_cast<size_t>(components), components);
    out += "]";
    if (intermediate) {
        out += "=>[";
        // The intermediate image has three values per pixel, whatever `components` says.
        pixelProbeValues(out, intermediate + p * 3, 3);
        out += "]";
    }
    return out + "</p>";
}

// The template's body is visible only here, so another sample type needs its own instantiation
// here and its extern line in the header.
template std::string PixelProbe::text<uint8_t>(const uint8_t*, const uint8_t*, int, int, int, QSize);
template std::string PixelProbe::text<uint16_t>(const uint16_t*, const uint16_t*, int, int, int, QSize);
