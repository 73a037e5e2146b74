#include "VNVideoRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "GuiSettings.h"
#include "FrameFiles.h"
#include "ImageFiles.h"
#include "RecordingFile.h"
#include "SystemMessage.h"
#include "UserFiles.h"
#include "VNLogger.h"
#include "VideoSaveDialog.h"

VNLOGGER_BIND_FILE();

namespace {

enum RecordingType { kRecNone = -1, kRecAvi = 0, kRecRawSingle = 1, kRecRawMultiple = 2, kRecTifSingle = 3, kRecTifMultiple = 4 };

const char* const kRecFilterAvi = "AVI (*.avi)";
const char* const kRecFilterRawSingle = "Single RAW file (*.raw)";
const char* const kRecFilterRawMultiple = "Multiple RAW files(*.raw)";
const char* const kRecFilterTifSingleLsb = "Single TIF file, LSB (*.tif)";
const char* const kRecFilterTifSingleMsb = "Single TIF file, MSB (*.tif)";
const char* const kRecFilterTifMultipleLsb = "Multiple TIF files, LSB (*.tif)";
const char* const kRecFilterTifMultipleMsb = "Multiple TIF files, MSB (*.tif)";

void recorderMessage(Poco::Message::Priority priority, const char* function, const QString& text) {
    SystemMessageInstance(VNLOG_FILE_LOGGER, function, priority).stream << text;
}

// The raw YUV 4:2:0 codes. The writer stores a one-channel matrix as the
// grey plane alone while the file names a picture with two chroma planes
// behind it, which no reader decodes; such a writer is opened for colour
// and fed grey frames as three equal channels.
bool rawYuvCodec(int code) {
    for (const char* yuv : {"IYUV", "I420", "YV12", "NV12"})
        if (code == cv::VideoWriter::fourcc(yuv[0], yuv[1], yuv[2], yuv[3])) return true;
    return false;
}

// The errors of a write that the disk or the file refused (full, not
// allowed to grow, read-only, failing). Nothing else in an encoder's write
// sets them, so after one they tell that the video writer lost data it
// does not report itself.
bool diskWriteError(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO || error == EROFS;
}

// Writes all `size` bytes at `data` to `fd`: the reason when it could not.
QString writeWhole(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        bytes += n;
        size -= std::size_t(n);
    }
    return QString();
}

// A common picture size the video writer is tried with when a recording of
// rendered pictures starts, before their size is known.
constexpr int kTrialWidth = 640;
constexpr int kTrialHeight = 480;

int recorderDigits(int64_t n) {
    int digits = 0;
    for (; n > 0; n /= 10) ++digits;
    return digits;
}

}  // namespace

class VNVideoRecorderImpl {
public:
    explicit VNVideoRecorderImpl(VNVideoRecorder* owner) : m_owner(owner) {}
    ~VNVideoRecorderImpl() {
        // A recording never stopped keeps what it recorded.
        m_writer.release();
        m_growingFile.finish();
        std::free(m_tifBuffer);
    }

    static const char* const m_VideoFilePathSettingName;

    VNVideoRecorder* m_owner;
    int m_type = kRecNone;
    QString m_filePath;
    VN_WriteImag_Params m_write;
    int m_bytesPerSample = 1;
    int64_t m_frameBytes = -1;
    int m_width = 0, m_height = 0, m_capacity = 0, m_bitDepth = 8, m_channels = 1;
    uint8_t* m_tifBuffer = nullptr;
    uint8_t* m_tifWrite = nullptr;
    int m_tifFrames = 0;
    int m_matType = CV_8UC1;
    double m_frameRate = 25.0;
    bool m_color = false;
    QImage::Format m_format = QImage::Format_Invalid;
    QVector<unsigned int>* m_colorTable = nullptr;
    cv::VideoWriter m_writer;
    bool m_writerColor = false;  // the writer was opened for three channels
    RecordingFile m_growingFile;  // the AVI video or the one RAW file
    int64_t m_bytesWritten = 0;
    int64_t m_framesWritten = 0;
    QWidget* m_parent = nullptr;
    std::string m_lastError;
    bool m_failed = false;  // a frame could not be written: the recording cannot go on

    // The recording cannot go on: `text` becomes the last error and is
    // shown once (the message goes to the log too); later frames are
    // refused.
    void fail(const char* function, const QString& text,
              Poco::Message::Priority priority = Poco::Message::PRIO_ERROR) {
        m_failed = true;
        m_lastError = text.toStdString();
        recorderMessage(priority, function, text);
    }

    // A per-frame file that was not written; the files before it stay.
    void frameNotWritten(const char* function, const QString& reasonText) {
        fail(function, reasonText + QStringLiteral(". The recording ended; the %1 frames written before are kept.")
                                        .arg(m_framesWritten));
    }

    // A write into the AVI video failed: the video keeps what reached the
    // disk, without its end.
    void videoNotWritten(const char* function, int error) {
        fail(function, UserFileWriteError(m_filePath, QString::fromLocal8Bit(std::strerror(error))) +
                           QStringLiteral(". The recording ended after %1 frames; the video file is incomplete.")
                               .arg(m_framesWritten));
    }

    // Refuses a folder that no file of the recording can be written into
    // (missing, no folder, not writable) before the recording starts, so
    // that no frame is lost to it.
    bool folderWritable() {
        const QString refusal = UserFolderRefusal(m_filePath);
        if (refusal.isEmpty()) return true;
        m_lastError = QStringLiteral("Cannot record into the folder '%1': %2")
                          .arg(QFileInfo(m_filePath).absolutePath(), refusal)
                          .toStdString();
        return false;
    }

    // Refuses a target name that is no regular file before the recording
    // starts.
    bool targetWritable() {
        const QString refusal = UserFileRefusal(m_filePath);
        if (refusal.isEmpty()) return true;
        m_lastError = UserFileWriteError(m_filePath, refusal).toStdString();
        return false;
    }

    // Renames the grown file into place; false with the reason shown when
    // it cannot be.
    bool finishGrowingFile() {
        const QString reason = m_growingFile.finish();
        if (reason.isEmpty()) return true;
        m_lastError = UserFileWriteError(m_filePath, reason).toStdString();
        recorderMessage(Poco::Message::PRIO_ERROR, "StopRecording", QString::fromStdString(m_lastError));
        return false;
    }

    // "%1/%2%3.%4": the chosen file's folder, base name, index and suffix.
    QString numbered(int64_t index, int width = 0) const {
        const QFileInfo info(m_filePath);
        return QStringLiteral("%1/%2%3.%4")
            .arg(info.absolutePath(), info.completeBaseName())
            .arg(index, width, 10, QLatin1Char('0'))
            .arg(info.completeSuffix());
    }

    void SelectVideoFilePath() {
        const QString filters = QStringList{kRecFilterAvi, kRecFilterRawSingle, kRecFilterRawMultiple,
                                            kRecFilterTifSingleLsb, kRecFilterTifSingleMsb,
                                            kRecFilterTifMultipleLsb, kRecFilterTifMultipleMsb}
                                    .join(QStringLiteral(";; "));
        const QString last = InitSetting<QString>(SettingConf, QString::fromLatin1(m_VideoFilePathSettingName), QString());
        VNLOG(Poco::Message::PRIO_DEBUG, "Last full path '%s'", qUtf8Printable(last));
        QString directory;
        if (!last.isEmpty()) {
            directory = QFileInfo(last).absolutePath();
            VNLOG(Poco::Message::PRIO_DEBUG, "Last file path: '%s'", qUtf8Printable(directory));
        }
        m_write.nTifAlignment = 0;
        QString selected;
        if (InitSetting<bool>(SettingDebug, QStringLiteral("VideoRecorder.AdvancedSave"), false)) {
            VideoSaveDialog dialog(directory, filters, QStringLiteral("Record Video"));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                m_filePath = QString();
                return;
            }
            m_filePath = dialog.selectedFiles().first();
            selected = dialog.selectedNameFilter();
            m_write.nTifAlignment = dialog.SaveInMsb() ? 1 : 2;
        } else {
            m_filePath = VNVideoRecorder::saveFileDialog()(m_parent, QStringLiteral("Record Video"), directory, filters,
                                                            &selected);
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "Selected filter: '%s'", qUtf8Printable(selected));
        m_owner->m_AviRecordRenderedImage = false;
        QString extension;
        if (selected.startsWith(QLatin1String(kRecFilterAvi))) {
            m_type = kRecAvi, extension = QStringLiteral(".avi");
            m_owner->m_AviConvertToColorImage = false;
            m_owner->m_AviRecordRenderedImage =
                InitSetting<bool>(SettingBeta, QStringLiteral("VideoRecorder.AviRecordRenderedImage"), true);
            m_owner->m_AviConvertToColorImage =
                InitSetting<bool>(SettingBeta, QStringLiteral("VideoRecorder.AviConvertToColorImage"), true);
        } else if (selected.startsWith(QLatin1String(kRecFilterRawSingle))) {
            m_type = kRecRawSingle, extension = QStringLiteral(".raw");
        } else if (selected.startsWith(QLatin1String(kRecFilterRawMultiple))) {
            m_type = kRecRawMultiple, extension = QStringLiteral(".raw");
        } else if (selected.startsWith(QLatin1String(kRecFilterTifSingleLsb)) ||
                   selected.startsWith(QLatin1String(kRecFilterTifSingleMsb))) {
            m_type = kRecTifSingle, extension = QStringLiteral(".tif");
            m_tifWrite = nullptr;
            m_write.nTifAlignment = selected.startsWith(QLatin1String(kRecFilterTifSingleMsb)) ? 1 : 2;
        } else if (selected.startsWith(QLatin1String(kRecFilterTifMultipleLsb)) ||
                   selected.startsWith(QLatin1String(kRecFilterTifMultipleMsb))) {
            m_type = kRecTifMultiple, extension = QStringLiteral(".tif");
            m_write.nTifAlignment = selected.startsWith(QLatin1String(kRecFilterTifMultipleMsb)) ? 1 : 2;
        }
        if (!m_filePath.isNull() && !extension.isEmpty() && !m_filePath.endsWith(extension, Qt::CaseInsensitive))
            m_filePath += extension;
    }

    bool OpenVideoWriter() {
        const QString codec = InitSetting<QString>(SettingConf, QStringLiteral("VideoRecorder.Codec"), QString());
        int code;
        if (codec.isEmpty()) {
            code = cv::VideoWriter::fourcc('I', 'Y', 'U', 'V');
        } else if (codec.size() == 4) {
            const QByteArray c = codec.toLatin1();
            code = cv::VideoWriter::fourcc(c[0], c[1], c[2], c[3]);
        } else {
            m_lastError = "Invalid codec name in settings";
            return false;
        }
        const bool color =
            (m_owner->m_AviRecordRenderedImage && m_owner->m_AviConvertToColorImage) || m_color || rawYuvCodec(code);
        // The writer writes a new file of its own, renamed into place at
        // the stop.
        const QString refusal = m_growingFile.create(m_filePath);
        if (!refusal.isEmpty()) {
            m_lastError = UserFileWriteError(m_filePath, refusal).toStdString();
            return false;
        }
        bool opened = false;
        try {
            opened = m_writer.open(QFile::encodeName(m_growingFile.workName()).toStdString(), code, m_frameRate,
                                   cv::Size(m_width, m_height), color);
        } catch (const cv::Exception& e) {
            VNLOG(Poco::Message::PRIO_ERROR, "Video writer refused to open: %s", e.what());
        }
        m_writerColor = opened && color;
        if (!opened) {
            m_growingFile.abandon();
            m_lastError = "Couldn't initialize video writer";
        }
        return opened;
    }

    // Rendered pictures open the writer with the first one's size. Whether
    // it opens with the codec is tried now, at a common size, and nothing
    // is kept: a codec it refuses refuses the recording at its start
    // instead of losing every picture afterwards.
    bool TryVideoWriter() {
        const int width = m_width, height = m_height;
        m_width = kTrialWidth;
        m_height = kTrialHeight;
        errno = 0;
        bool opened = OpenVideoWriter();
        if (opened) {
            m_writer.release();
            if (diskWriteError(errno)) {
                m_lastError = UserFileWriteError(m_filePath, QString::fromLocal8Bit(std::strerror(errno))).toStdString();
                opened = false;
            }
        }
        m_growingFile.abandon();
        m_width = width;
        m_height = height;
        return opened;
    }

    // Ends the AVI video; false when its end could not be written (the
    // video is then incomplete) or it could not be renamed into place.
    bool StopRecordingAvi() {
        errno = 0;
        m_writer.release();
        const int error = errno;
        bool ok = true;
        if (!m_failed && diskWriteError(error)) {
            videoNotWritten("StopRecording", error);
            ok = false;
        }
        return finishGrowingFile() && ok;
    }

    // One matrix to the video writer; a grey one goes as three equal
    // channels to a writer opened for colour. The writer throws on what it
    // cannot encode (a sample depth other than 8 bits, an empty matrix); the
    // frame is then refused, and nothing leaves the recorder.
    bool WriteAviFrame(const cv::Mat& frame) {
        if (frame.empty() || frame.depth() != CV_8U) {
            m_lastError = "Video frame not written: AVI takes 8-bit samples only";
            return false;
        }
        // The writer does not say when a write into its file fails; the
        // error the system gave the write does.
        errno = 0;
        try {
            if (m_writerColor && frame.channels() == 1) {
                cv::Mat expanded;
                cv::cvtColor(frame, expanded, cv::COLOR_GRAY2BGR);
                m_writer << expanded;
            } else {
                m_writer << frame;
            }
        } catch (const cv::Exception& e) {
            VNLOG(Poco::Message::PRIO_ERROR, "Video frame not written: %s", e.what());
            m_lastError = "Video frame not written";
            return false;
        }
        const int error = errno;
        if (diskWriteError(error)) {
            videoNotWritten("RecordFrameAvi", error);
            return false;
        }
        ++m_framesWritten;
        return true;
    }

    bool RecordFrameAvi(const void* data) {
        return WriteAviFrame(cv::Mat(m_height, m_width, m_matType, const_cast<void*>(data)));
    }

    bool RecordFrameAvi(QImage image) {
        if (!m_writer.isOpened()) {
            // A picture without a size opens nothing; the next one tries.
            if (image.isNull()) return false;
            m_format = image.format();
            m_bytesPerSample = image.depth() / 8;
            m_frameBytes = int64_t(image.bytesPerLine()) * image.height();
            m_width = image.width();
            m_height = image.height();
            if (!OpenVideoWriter()) {
                fail("RecordFrameAvi", QString::fromStdString(m_lastError) +
                                           QStringLiteral(" for pictures of %1 x %2. The recording ended.")
                                               .arg(m_width)
                                               .arg(m_height));
                return false;
            }
        }
        if (m_owner->m_AviConvertToColorImage && image.format() != QImage::Format_RGB888)
            image = image.convertToFormat(QImage::Format_RGB888);
        return WriteAviFrame(QImageToCvMat(image, true));
    }

    bool RecordFrameRaw(const void* data) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Writing %ld bytes", static_cast<long>(m_frameBytes));
        if (m_type == kRecRawMultiple) {
            const QString name = numbered(m_framesWritten);
            VNLOG(Poco::Message::PRIO_DEBUG, "File path: '%s'", qUtf8Printable(name));
            const QString reason = SaveUserFile(name, data, static_cast<std::size_t>(m_frameBytes));
            if (!reason.isEmpty()) {
                frameNotWritten("RecordFrameRaw", UserFileWriteError(name, reason));
                return false;
            }
            m_bytesWritten += m_frameBytes;
            ++m_framesWritten;
            return true;
        }
        const int fd = m_growingFile.descriptor();
        if (fd < 0) {
            // A frame after the stop: the file is closed.
            VNLOG(Poco::Message::PRIO_ERROR, "%ld bytes written", -1L);
            return false;
        }
        const QString reason = writeWhole(fd, data, static_cast<std::size_t>(m_frameBytes));
        if (reason.isEmpty()) {
            m_bytesWritten += m_frameBytes;
            ++m_framesWritten;
            return true;
        }
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        VNLOG(Poco::Message::PRIO_ERROR, "%ld bytes written",
              static_cast<long>(end < 0 ? -1 : int64_t(end) - m_bytesWritten));
        // The cut frame goes: the file ends with the last whole one.
        if (::ftruncate(fd, off_t(m_bytesWritten)) != 0 || ::lseek(fd, off_t(m_bytesWritten), SEEK_SET) < 0)
            VNLOG(Poco::Message::PRIO_ERROR, "The cut frame stays at the end of the file: %s", std::strerror(errno));
        fail("RecordFrameRaw", UserFileWriteError(m_filePath, reason) +
                                   QStringLiteral(". The recording ended; the file keeps the %1 whole frames written "
                                                  "before.")
                                       .arg(m_framesWritten));
        return false;
    }

    // Writes one TIF file: the reason text when it was not written (the
    // library replaces a file as a whole, so nothing of it is left), empty
    // when it was.
    QString writeTif(const QString& name, const void* data, int height) {
        // The library writes the file; a name it would refuse is refused
        // here first, so that the user reads why.
        const QString refusal = UserFileRefusal(name);
        if (!refusal.isEmpty()) return UserFileWriteError(name, refusal);
        const QByteArray file = name.toUtf8();
        m_write.pszFileName = file.constData();
        m_write.pData = data;
        m_write.nHeight = height;
        m_write.nWidth = m_width;
        m_write.nBits = m_bitDepth;
        m_write.nChannels = m_channels;
        m_write.bCopyData = false;
        errno = 0;
        const bool ok = VN_WriteImage(m_write) == 0x3000;
        const int error = errno;
        m_write.pszFileName = nullptr;
        if (ok) return QString();
        QString text = QStringLiteral("Couldn't save image ") + name;
        if (diskWriteError(error)) text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        return text;
    }

    bool RecordFrameTif(const void* data) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Writing %ld bytes", static_cast<long>(m_frameBytes));
        if (m_type == kRecTifSingle) {
            if (m_tifFrames >= m_capacity) {
                VNLOG(Poco::Message::PRIO_DEBUG, "Exceeded allocated number of frames %d", m_capacity);
                // The file takes no more: the recording ends now, rather
                // than go on dropping every frame unseen.
                fail("RecordFrameTif",
                     QStringLiteral("The single TIF file '%1' takes %2 frames, the frames of the replay buffer: "
                                    "the recording ended with them.")
                         .arg(m_filePath)
                         .arg(m_capacity),
                     Poco::Message::PRIO_WARNING);
                return false;
            }
            if (!m_tifBuffer) {
                m_tifBuffer = static_cast<uint8_t*>(std::malloc(size_t(m_frameBytes) * size_t(m_capacity)));
                if (!m_tifBuffer) {
                    fail("RecordFrameTif", QStringLiteral("Failed to allocate %1 bytes for the TIF recording. The "
                                                          "recording ended.")
                                               .arg(m_frameBytes * m_capacity));
                    return false;
                }
                m_tifWrite = m_tifBuffer;
            }
            std::memcpy(m_tifWrite, data, size_t(m_frameBytes));
            m_tifWrite += m_frameBytes;
            ++m_tifFrames;
            return true;
        }
        const QString name = numbered(m_framesWritten);
        VNLOG(Poco::Message::PRIO_DEBUG, "File path: '%s'", qUtf8Printable(name));
        const QString failure = writeTif(name, data, m_height);
        if (!failure.isEmpty()) {
            frameNotWritten("RecordFrameTif", failure);
            return false;
        }
        ++m_framesWritten;
        return true;
    }

    bool RecordFramePicture(const QImage& image) {
        const QString name = numbered(m_framesWritten);
        VNLOG(Poco::Message::PRIO_DEBUG, "File path: '%s'", qUtf8Printable(name));
        const QString reason = FrameFiles::writePicture(
            name, image, InitSetting<int>(SettingConf, QStringLiteral("PictureWindow.SaveImageQuality"), -1));
        if (!reason.isEmpty()) {
            frameNotWritten("RecordFramePicture", UserFileWriteError(name, reason));
            return false;
        }
        ++m_framesWritten;
        return true;
    }

    // Renames the numbered files so that every index has the last one's width.
    void padNumberedFiles() {
        const int width = recorderDigits(m_framesWritten - 1);
        for (int64_t i = 0; i < m_framesWritten; ++i) {
            const QString from = numbered(i), to = numbered(i, width);
            if (from == to) break;
            VNLOG(Poco::Message::PRIO_DEBUG, "File names: '%s' => '%s'", qUtf8Printable(from), qUtf8Printable(to));
            QFile::rename(from, to);
        }
    }

    bool StopRecordingRaw() {
        VNLOG(Poco::Message::PRIO_DEBUG, "Total %ld bytes, %ld frames written", static_cast<long>(m_bytesWritten),
              static_cast<long>(m_framesWritten));
        if (m_type == kRecRawSingle) return finishGrowingFile();
        padNumberedFiles();
        return true;
    }

    bool StopRecordingPicture() {
        if (m_type == kRecTifSingle) {
            if (!m_tifBuffer) {
                recorderMessage(Poco::Message::PRIO_ERROR, "StopRecordingPicture",
                                QStringLiteral("Internal error, buffer wasn't allocated"));
                return false;
            }
            const QString failure = writeTif(m_filePath, m_tifBuffer, m_height * m_tifFrames);
            std::free(m_tifBuffer);
            m_tifBuffer = m_tifWrite = nullptr;
            m_tifFrames = 0;
            if (!failure.isEmpty()) {
                m_lastError = failure.toStdString();
                recorderMessage(Poco::Message::PRIO_ERROR, "StopRecordingPicture", failure);
            }
            return failure.isEmpty();
        }
        padNumberedFiles();
        return true;
    }
};

const char* const VNVideoRecorderImpl::m_VideoFilePathSettingName = "VideoRecorder.FilePath";

VNVideoRecorder::SaveFileDialog& VNVideoRecorder::saveFileDialog() {
    static SaveFileDialog dialog = [](QWidget* parent, const QString& caption, const QString& directory,
                                      const QString& filter, QString* selected) {
        QFileDialog::Options options;
        if (InitSetting<bool>(SettingDebug, QStringLiteral("VideoRecorder.DontUseNativeDialog"), false))
            options |= QFileDialog::DontUseNativeDialog;
        return QFileDialog::getSaveFileName(parent, caption, directory, filter, selected, options);
    };
    return dialog;
}

VNVideoRecorder::VNVideoRecorder() : m_pImpl(new VNVideoRecorderImpl(this)) {}

VNVideoRecorder::~VNVideoRecorder() = default;

bool VNVideoRecorder::InitOptions(QWidget* parent) {
    m_pImpl->m_parent = parent;
    m_pImpl->SelectVideoFilePath();
    if (m_pImpl->m_filePath.isNull()) {
        VNLOG(Poco::Message::PRIO_WARNING, "FileDialog has been canceled by user");
        m_pImpl->m_lastError = "Record video file dialog cancelled";
        return false;
    }
    recorderMessage(Poco::Message::PRIO_INFORMATION, "InitOptions",
                    QStringLiteral("Selected video output file: '") + m_pImpl->m_filePath + QStringLiteral("'"));
    VNLOG(Poco::Message::PRIO_DEBUG, "Saving full path '%s'", qUtf8Printable(m_pImpl->m_filePath));
    SaveSetting<QString>(SettingConf, QString::fromLatin1(VNVideoRecorderImpl::m_VideoFilePathSettingName),
                         m_pImpl->m_filePath);
    return true;
}

bool VNVideoRecorder::StartRecording(double frameRate, bool color, QImage::Format format,
                                     QVector<unsigned int>* colorTable, int width, int height, int frameCapacity,
                                     int bitDepth, int channels) {
    VNVideoRecorderImpl& d = *m_pImpl;
    d.m_frameRate = frameRate > 0 ? frameRate : 25.0;
    d.m_color = color;
    d.m_format = format;
    d.m_colorTable = colorTable;
    d.m_width = width;
    d.m_height = height;
    d.m_capacity = frameCapacity;
    d.m_bitDepth = bitDepth;
    d.m_channels = channels;
    d.m_bytesPerSample = bitDepth == 8 ? 1 : 2;
    d.m_frameBytes = int64_t(width) * height * d.m_bytesPerSample * channels;
    d.m_matType = CV_MAKETYPE(bitDepth == 8 ? CV_8U : CV_16U, qMax(channels, 1));
    d.m_failed = false;
    d.m_growingFile.abandon();
    if (d.m_type != kRecNone && !d.folderWritable()) return false;
    // The file recorded into by its own name; the numbered files are each
    // checked when they are written.
    if ((d.m_type == kRecAvi || d.m_type == kRecRawSingle || d.m_type == kRecTifSingle) && !d.targetWritable())
        return false;
    if (format == QImage::Format_Invalid) return d.m_type != kRecAvi || d.TryVideoWriter();
    if (m_AviRecordRenderedImage && d.m_matType != CV_16UC3) return false;
    if (d.m_type == kRecAvi) {
        // Raw frames go to the writer as they are, and it encodes 8-bit
        // samples only: deeper frames are refused here, before anything is
        // opened, instead of failing on every frame.
        if (bitDepth != 8) {
            d.m_lastError = "AVI records raw frames of 8 bits only: choose RAW or TIF files, or record the rendered "
                            "picture (VideoRecorder.AviRecordRenderedImage)";
            VNLOG(Poco::Message::PRIO_ERROR, "Raw AVI recording of %d-bit frames refused", bitDepth);
            return false;
        }
        if (!d.OpenVideoWriter()) return false;
    } else if (d.m_type == kRecRawSingle || d.m_type == kRecRawMultiple) {
        if (d.m_type == kRecRawSingle) {
            const QString refusal = d.m_growingFile.create(d.m_filePath);
            if (!refusal.isEmpty()) {
                d.m_lastError = UserFileWriteError(d.m_filePath, refusal).toStdString();
                return false;
            }
        }
        d.m_bytesWritten = 0;
    }
    d.m_framesWritten = 0;
    return true;
}

bool VNVideoRecorder::RecordFrame(const void* data) {
    if (m_pImpl->m_failed) return false;
    switch (m_pImpl->m_type) {
    case kRecAvi: return m_pImpl->RecordFrameAvi(data);
    case kRecRawSingle:
    case kRecRawMultiple: return m_pImpl->RecordFrameRaw(data);
    case kRecTifSingle:
    case kRecTifMultiple: return m_pImpl->RecordFrameTif(data);
    default: return false;
    }
}

bool VNVideoRecorder::RecordFrame(QImage image) {
    if (m_pImpl->m_failed) return false;
    switch (m_pImpl->m_type) {
    case kRecAvi: return m_pImpl->RecordFrameAvi(image);
    case kRecTifSingle:
    case kRecTifMultiple: return m_pImpl->RecordFramePicture(image.copy());
    default: return false;
    }
}

bool VNVideoRecorder::StopRecording() {
    switch (m_pImpl->m_type) {
    case kRecAvi: return m_pImpl->StopRecordingAvi();
    case kRecRawSingle:
    case kRecRawMultiple: return m_pImpl->StopRecordingRaw();
    case kRecTifSingle:
    case kRecTifMultiple: return m_pImpl->StopRecordingPicture();
    default: return false;
    }
}

const char* VNVideoRecorder::GetLastErrorMessage() const {
    return m_pImpl->m_lastError.c_str();
}

bool VNVideoRecorder::hasFailed() const {
    return m_pImpl->m_failed;
}

bool VNVideoRecorder::isRecordingTypeAVI() {
    return m_pImpl->m_type == kRecAvi;
}

QString VNVideoRecorder::filePath() const {
    return m_pImpl->m_filePath;
}

int VNVideoRecorder::sampleAlignment() const {
    return static_cast<int>(m_pImpl->m_write.nTifAlignment);
}

cv::Mat QImageToCvMat(const QImage& image, bool clone) {
    switch (image.format()) {
    case QImage::Format_Indexed8: {
        cv::Mat mat(image.height(), image.width(), CV_8UC1, const_cast<uchar*>(image.bits()),
                    static_cast<size_t>(image.bytesPerLine()));
        return clone ? mat.clone() : mat;
    }
    case QImage::Format_RGB32: {
        if (!clone) qWarning("QImageToCvMat() - Conversion requires cloning so we don't modify the original QImage data");
        const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.bits()),
                           static_cast<size_t>(image.bytesPerLine()));
        cv::Mat out;
        cv::cvtColor(view, out, cv::COLOR_BGRA2BGR);
        return out;
    }
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        cv::Mat mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.bits()),
                    static_cast<size_t>(image.bytesPerLine()));
        return clone ? mat.clone() : mat;
    }
    case QImage::Format_RGB888: {
        if (!clone) qWarning("QImageToCvMat() - Conversion requires cloning so we don't modify the original QImage data");
        const QImage swapped = image.rgbSwapped();
        return cv::Mat(swapped.height(), swapped.width(), CV_8UC3, const_cast<uchar*>(swapped.bits()),
                       static_cast<size_t>(swapped.bytesPerLine()))
            .clone();
    }
    default:
        qWarning("QImageToCvMat() - QImage format not handled in switch: %d", static_cast<int>(image.format()));
        return cv::Mat();
    }
}

cv::Mat QImage2Mat(const QImage& image) {
    const size_t step = image.bytesPerLine() ? size_t(image.bytesPerLine()) : size_t(image.width()) * 3;
    const cv::Mat view(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.bits()), step);
    cv::Mat out;
    cv::cvtColor(view, out, cv::COLOR_RGB2BGR);
    return out;
}

QImage Mat2QImage(const cv::Mat& mat) {
    cv::Mat rgb;
    cv::cvtColor(mat, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<int>(rgb.step), QImage::Format_RGB888).copy();
}

namespace {

// `rows` lines of `lineBytes` bytes each from `bits` into `out` as `type`.
void copyImageLines(const uchar* bits, int rows, int columns, std::size_t lineBytes, int type, cv::OutputArray out) {
    cv::Mat(rows, columns, type, const_cast<uchar*>(bits), lineBytes).copyTo(out);
}

}  // namespace

void qimage_to_mat(const QImage& image, cv::OutputArray out) {
    switch (image.format()) {
    case QImage::Format_Invalid: out.release(); return;
    case QImage::Format_RGB32:
        copyImageLines(image.bits(), image.height(), image.width(),
                       image.bytesPerLine() ? size_t(image.bytesPerLine()) : size_t(image.width()) * 4, CV_8UC4, out);
        return;
    case QImage::Format_RGB888:
        copyImageLines(image.bits(), image.height(), image.width(),
                       image.bytesPerLine() ? size_t(image.bytesPerLine()) : size_t(image.width()) * 3, CV_8UC3, out);
        return;
    default: {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        copyImageLines(argb.bits(), argb.height(), argb.width(), size_t(argb.bytesPerLine()), CV_8UC4, out);
        return;
    }
    }
}

void mat_to_qimage(cv::InputArray in, QImage& out) {
    const cv::Mat mat = in.getMat();
    switch (mat.type()) {
    case CV_8UC4:
        out = QImage(mat.data, mat.cols, mat.rows, static_cast<int>(mat.step), QImage::Format_ARGB32).copy();
        return;
    case CV_8UC3:
    case CV_8UC1: out = QImage(); return;
    default: return;
    }
}

std::string data2hextext(unsigned long count, const unsigned short* values, const DataTextParamsNew* params) {
    DataTextParams same;
    if (params) {
        same.separator = params->separator;
        same.valuesPerLine = params->valuesPerLine;
    }
    return data2hextext(count, values, params ? &same : nullptr);
}
