// The mapping between byte offsets of a raw frame and its pixels, used to
// keep the viewed place when a picture window switches between the picture
// and its hexadecimal dump (one dump row per image line). Samples take one
// byte at 8 bits and two otherwise; for packed formats the position is only
// approximate.
#ifndef VORNGUI_PICTURE_HEXOFFSETS_H
#define VORNGUI_PICTURE_HEXOFFSETS_H

#include <QPoint>

struct HexOffsets {
    long long bytesPerLine = 0;
    int bitsPerSample = 8;
    int components = 1;

    // (0, 0) for a layout without lines or components.
    QPoint pointFromByteOffset(long long offset) const;
    long long byteOffsetFromPoint(QPoint point) const;
};

#endif
