#include "HexOffsets.h"

QPoint HexOffsets::pointFromByteOffset(long long offset) const {
    if (bytesPerLine <= 0 || components <= 0 || offset < 0) return QPoint(0, 0);
    const long long y = offset / bytesPerLine;
    long long r = offset % bytesPerLine;
    if (bitsPerSample != 8) r /= 2;
    return QPoint(static_cast<int>(r / components), static_cast<int>(y));
}

long long HexOffsets::byteOffsetFromPoint(QPoint point) const {
    return point.y() * bytesPerLine + static_cast<long long>(point.x()) * components * (bitsPerSample == 8 ? 1 : 2);
}
