// Records the frames of a picture window: as an AVI video (OpenCV's video
// writer), one RAW file or one RAW file per frame, one TIF image of all frames
// stacked, or one TIF file per frame. The file chosen in the save dialog
// picks the type by its filter:
//     if (recorder.InitOptions(window) &&
//         recorder.StartRecording(fps, false, QImage::Format_Indexed8, &table, w, h, capacity, bits, 1)) {
//         for (...) if (!recorder.RecordFrame(frame) && recorder.hasFailed()) break;
//         recorder.StopRecording();
//     }
// Numbered files are renamed at the stop so that every index has as many
// digits as the last one. A frame handed in is never changed. A codec the
// video writer refuses refuses the recording when it starts, also for
// rendered pictures, whose writer opens only with the first picture; the
// first write that fails (a full disk) ends the recording, with the reason,
// and so does a frame that no longer fits into the single TIF file.
// Every file is written as a regular file only: a name that is a symlink,
// FIFO or folder is refused with the reason (GetLastErrorMessage), and the
// one file a RAW or AVI recording grows replaces its name only when the
// recording stops.
#ifndef VORNGUI_PICTURE_VNVIDEORECORDER_H
#define VORNGUI_PICTURE_VNVIDEORECORDER_H

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

class QWidget;
class VNVideoRecorderImpl;

class VNVideoRecorder {
public:
    // The standard save dialog (parent, caption, start directory, filter
    // string, selected filter in and out) -> the chosen file, null when
    // cancelled. Replaceable, so that tests choose without a dialog.
    using SaveFileDialog =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&, QString*)>;
    static SaveFileDialog& saveFileDialog();

    VNVideoRecorder();
    ~VNVideoRecorder();
    VNVideoRecorder(const VNVideoRecorder&) = delete;
    VNVideoRecorder& operator=(const VNVideoRecorder&) = delete;

    // Asks for the target file; false when the user cancelled.
    bool InitOptions(QWidget* parent);
    bool StartRecording(double frameRate, bool color, QImage::Format format, QVector<unsigned int>* colorTable,
                        int width, int height, int frameCapacity, int bitDepth, int channels);
    bool RecordFrame(const void* data);
    bool RecordFrame(QImage image);
    bool StopRecording();
    const char* GetLastErrorMessage() const;
    bool isRecordingTypeAVI();
    // True once a frame could not be written (a full disk, a file that may
    // not grow, a writer that cannot open): the recording cannot go on and
    // the caller ends it. The failure was reported, GetLastErrorMessage()
    // tells why and what was kept: the frames written before, whole (an AVI
    // video is said to be incomplete). Later frames are refused. Cleared by
    // StartRecording.
    bool hasFailed() const;
    // The chosen file and sample alignment (1 most significant bits, 2 as
    // they are, 0 the grabber library's default).
    QString filePath() const;
    int sampleAlignment() const;

    bool m_AviRecordRenderedImage = false;
    bool m_AviConvertToColorImage = false;

private:
    std::unique_ptr<VNVideoRecorderImpl> m_pImpl;
};

// Conversions between QImage and cv::Mat.
cv::Mat QImageToCvMat(const QImage& image, bool clone);
cv::Mat QImage2Mat(const QImage& image);
QImage Mat2QImage(const cv::Mat& mat);
// A copy of `image` in `out`: RGB32 as 4 channels, RGB888 as 3, an invalid
// image as an empty matrix, any other format converted to ARGB32 first.
void qimage_to_mat(const QImage& image, cv::OutputArray out);
// A 4-channel 8-bit matrix becomes a copy in `out` as ARGB32; a 3- or
// 1-channel 8-bit one a null image; `out` stays as it was for any other.
void mat_to_qimage(cv::InputArray in, QImage& out);

// The separator (null for a blank) and the values per line of data2hextext.
struct DataTextParamsNew {
    const char* separator = nullptr;
    int valuesPerLine = 0;
};
// The same hexadecimal table as the picture window's data2hextext.
std::string data2hextext(unsigned long count, const unsigned short* values, const DataTextParamsNew* params);

#endif
