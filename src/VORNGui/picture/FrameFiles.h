// What a picture window writes when it saves a frame: the file name and
// sample alignment that a picture file dialog's choice gives, raw frames
// written byte for byte, and 16-bit values as a hexadecimal text table.
#ifndef VORNGUI_PICTURE_FRAMEFILES_H
#define VORNGUI_PICTURE_FRAMEFILES_H

#include <QImage>
#include <QString>

#include <string>

// The separator after every fourth value (null: a blank) and the values per
// line of a text table.
struct DataTextParams {
    const char* separator = nullptr;
    int valuesPerLine = 0;
};

// A header line of column numbers, an empty line, then the values as four
// lower-case hexadecimal digits each, `valuesPerLine` to a line.
std::string data2hextext(unsigned long count, const unsigned short* values, const DataTextParams* params);

class FrameFiles {
public:
    // Sample alignment codes of TIF writes.
    enum Alignment { LibraryDefault = 0, MostSignificant = 1, LeastSignificant = 2 };

    struct PictureTarget {
        bool ok = false;          // false: the filter is none of the picture filters
        QString fileName;         // with the filter's extension when it had none
        int alignment = 0;        // the alignment the filter chooses, else the one given
    };
    static const char* pictureFilters();
    static PictureTarget pictureTarget(const QString& fileName, const QString& selectedFilter, int alignment);

    // Writes `length` bytes as they are to `fileName` (".raw" appended when
    // missing) as a regular file only; false with the reason when it cannot
    // be written, and then a file already there is as it was.
    static bool writeRaw(QString fileName, const void* data, long long length, QString* error);
    // Writes `image` to `fileName` in the format its extension names, encoded
    // in memory first and written as a regular file only: the reason when it
    // was not written, empty when it was.
    static QString writePicture(const QString& fileName, const QImage& image, int quality);
};

#endif
