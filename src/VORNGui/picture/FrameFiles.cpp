/*
 * Prepares what a picture window saves and leaves the writing to SaveUserFile, whose empty answer
 * means success. pictureTarget settles the file extension, by which writePicture chooses its
 * encoder; writeRaw passes bytes on unencoded, and data2hextext only builds a string.
 */
#include "FrameFiles.h"

#include <QBuffer>
#include <QFileInfo>

#include <iomanip>
#include <sstream>

#include "UserFiles.h"

std::string data2hextext(unsigned long count, const unsigned short* values, const DataTextParams* params) {
    const char* separator = params ? params->separator : nullptr;
    // 0 stands for no line length: the column numbers and the line breaks are then both left out.
    const unsigned long perLine = params && params->valuesPerLine > 0 ? static_cast<unsigned long>(params->valuesPerLine) : 0;
    std::ostringstream text;
    text << std::hex << std::nouppercase;
    for (unsigned long i = 0; i < perLine; ++i) {
        // setw holds for one output only, so it is set again for each number.
        text << std::setw(4) << std::setfill(' ') << i;
        text << (separator && i % 4 == 3 ? separator : " ");
    }
    text << "\n\n";
    for (unsigned long i = 0; values && i < count; ++i) {
        text << std::setw(4) << std::setfill('0') << values[i];
        text << (separator && i % 4 == 3 ? separator : " ");
        // Comparing i + 1 with count keeps a break from following the last value: 32 values at 16
        // per line give one break, after value 15.
        if (i + 1 < count && perLine != 0 && (i + 1) % perLine == 0) text << "\n";
    }
    return text.str();
}

const char* FrameFiles::pictureFilters() {
    return "Windows Bitmap (*.bmp);;Portable Network Graphics (*.png);;Tagged Image File Format, LSB (*.tif);;"
           "Tagged Image File Format, MSB (*.tif)";
}

FrameFiles::PictureTarget FrameFiles::pictureTarget(const QString& fileName, const QString& selectedFilter,
                                                    int alignment) {
    PictureTarget target;
    target.fileName = fileName;
    target.alignment = alignment;
    const QString lower = fileName.toLower();
    // A known ending is kept as typed, and the filter need not match it: "shot.BMP" is accepted
    // under each filter. "shot" with the PNG filter becomes "shot.png"; with an unknown filter it
    // is returned unchanged and ok stays false.
    if (!lower.endsWith(QLatin1String(".bmp")) && !lower.endsWith(QLatin1String(".png")) &&
        !lower.endsWith(QLatin1String(".tif"))) {
        if (selectedFilter == QLatin1String("Windows Bitmap (*.bmp)"))
            target.fileName += QLatin1String(".bmp");
        else if (selectedFilter == QLatin1String("Portable Network Graphics (*.png)"))
            target.fileName += QLatin1String(".png");
        else if (selectedFilter == QLatin1String("Tagged Image File Format, LSB (*.tif)") ||
                 selectedFilter == QLatin1String("Tagged Image File Format, MSB (*.tif)") ||
                 selectedFilter == QLatin1String("Tagged Image File Format (*.tif)"))
            target.fileName += QLatin1String(".tif");
        else
            return target;
    }
    // Both TIF filters append the same ending, so only the filter text tells the two alignments
    // apart.
    if (selectedFilter == QLatin1String("Tagged Image File Format, LSB (*.tif)")) target.alignment = LeastSignificant;
    if (selectedFilter == QLatin1String("Tagged Image File Format, MSB (*.tif)")) target.alignment = MostSignificant;
    target.ok = true;
    return target;
}

bool FrameFiles::writeRaw(QString fileName, const void* data, long long length, QString* error) {
    if (!fileName.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive)) fileName += QLatin1String(".raw");
    // Null data or a length of 0 or less becomes size 0 and is not refused here.
    const std::size_t size = length > 0 && data ? static_cast<std::size_t>(length) : 0;
    const QString reason = SaveUserFile(fileName, data, size);
    if (reason.isEmpty()) return true;
    if (error) *error = UserFileWriteError(fileName, reason);
    return false;
}

QString FrameFiles::writePicture(const QString& fileName, const QImage& image, int quality) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // The last suffix names the format, so "a.b.png" is encoded as PNG. A failed encoding returns
    // before SaveUserFile and leaves the target file alone.
    if (image.isNull() || !image.save(&buffer, QFileInfo(fileName).suffix().toLatin1().constData(), quality))
        return QStringLiteral("the picture could not be encoded");
    return SaveUserFile(fileName, encoded);
}
