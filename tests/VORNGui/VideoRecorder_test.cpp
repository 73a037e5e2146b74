// The video recorder: the filter table (type, extension, sample alignment),
// 20 frames as AVI, numbered RAW, numbered TIF and one TIF checked with
// ffprobe and tiffinfo, the renaming of numbered files, the codec setting,
// raw mono AVI frames decoded one by one, the single TIF's capacity, a
// codec the writer refuses and a disk that fills up for every type, and the
// save dialog's MSB row.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "FileSizeLimit.h"
#include "PublishedSettings.h"
#include "SystemMessage.h"
#include "VNVideoRecorder.h"
#include "VideoSaveDialog.h"
#include "VNTestPlantedName.h"

namespace VideoRecorder_test {

// Runs a checker program, its standard output (null when it cannot run).
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000) || !p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class VideoRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        PublishedSettings::cleared();
        VNVideoRecorder::saveFileDialog() = [this](QWidget*, const QString& caption, const QString&,
                                                   const QString& filters, QString* selected) {
            EXPECT_EQ(caption, "Record Video");
            offered = filters;
            *selected = filter;
            return file;
        };
    }
    void TearDown() override { VNVideoRecorder::saveFileDialog() = saved; }

    // Frames of 64 x 48 samples of `bits`, each frame its own ramp.
    std::vector<std::vector<uint16_t>> frames16(int count) const {
        std::vector<std::vector<uint16_t>> f(count, std::vector<uint16_t>(64 * 48));
        for (int i = 0; i < count; ++i)
            for (size_t k = 0; k < f[i].size(); ++k) f[i][k] = uint16_t((k * 7 + i * 13) & 0x3FF);
        return f;
    }
    bool choose(const QString& name, const char* selectedFilter) {
        file = dir.filePath(name);
        filter = QString::fromLatin1(selectedFilter);
        return recorder.InitOptions(nullptr);
    }

    VNVideoRecorder::SaveFileDialog saved = VNVideoRecorder::saveFileDialog();
    QTemporaryDir dir;
    QString file, filter, offered;
    VNVideoRecorder recorder;
};

TEST_F(VideoRecorder, FilterTableChoosesTypeExtensionAndAlignment) {
    struct Case {
        const char* filter;
        const char* name;
        const char* expectedName;
        bool avi;
        int alignment;
    } cases[] = {
        {"AVI (*.avi)", "clip", "clip.avi", true, 0},
        {"AVI (*.avi)", "clip.AVI", "clip.AVI", true, 0},
        {"Single RAW file (*.raw)", "scan", "scan.raw", false, 0},
        {"Multiple RAW files(*.raw)", "scan.raw", "scan.raw", false, 0},
        {"Single TIF file, LSB (*.tif)", "t", "t.tif", false, 2},
        {"Single TIF file, MSB (*.tif)", "t", "t.tif", false, 1},
        {"Multiple TIF files, LSB (*.tif)", "t", "t.tif", false, 2},
        {"Multiple TIF files, MSB (*.tif)", "t.tif", "t.tif", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ASSERT_TRUE(choose(c.name, c.filter));
        EXPECT_EQ(QFileInfo(recorder.filePath()).fileName(), c.expectedName);
        EXPECT_EQ(recorder.isRecordingTypeAVI(), c.avi);
        EXPECT_EQ(recorder.m_AviRecordRenderedImage, c.avi);
        EXPECT_EQ(recorder.sampleAlignment(), c.alignment);
        EXPECT_EQ(PublishedSettings::instance().internal.value("_conf/VideoRecorder.FilePath").toString(),
                  recorder.filePath());
    }
    EXPECT_EQ(offered, "AVI (*.avi);; Single RAW file (*.raw);; Multiple RAW files(*.raw);; Single TIF file, LSB "
                       "(*.tif);; Single TIF file, MSB (*.tif);; Multiple TIF files, LSB (*.tif);; Multiple TIF "
                       "files, MSB (*.tif)");
    file = QString();  // cancelled
    EXPECT_FALSE(recorder.InitOptions(nullptr));
    EXPECT_STREQ(recorder.GetLastErrorMessage(), "Record video file dialog cancelled");
}

TEST_F(VideoRecorder, TwentyFramesAsAviRawAndTif) {
    const auto frames = frames16(20);
    // AVI of rendered 8-bit pictures.
    {
        ASSERT_TRUE(choose("clip", "AVI (*.avi)"));
        ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Invalid, nullptr, -1, -1, 0, -1, -1));
        QVector<QRgb> grey(256);
        for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
        for (int i = 0; i < 20; ++i) {
            QImage image(64, 48, QImage::Format_Indexed8);
            image.setColorTable(grey);
            image.fill(uint(i * 10));
            ASSERT_TRUE(recorder.RecordFrame(image));
        }
        ASSERT_TRUE(recorder.StopRecording());
        const QString probe = run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                              "stream=nb_read_frames,width,height", "-of", "csv=p=0",
                                              dir.filePath("clip.avi")});
        EXPECT_EQ(probe.trimmed(), "64,48,20");
    }
    // Numbered RAW: 20 files, renamed to two digits at the stop.
    {
        ASSERT_TRUE(choose("scan.raw", "Multiple RAW files(*.raw)"));
        ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 0, 10, 1));
        for (const auto& f : frames) ASSERT_TRUE(recorder.RecordFrame(f.data()));
        ASSERT_TRUE(recorder.StopRecording());
        for (int i = 0; i < 20; ++i) {
            QFile raw(dir.filePath(QString("scan%1.raw").arg(i, 2, 10, QLatin1Char('0'))));
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << raw.fileName().toStdString();
            EXPECT_EQ(raw.readAll(), QByteArray(reinterpret_cast<const char*>(frames[i].data()), 64 * 48 * 2));
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("scan0.raw")));
    }
    // Numbered TIF, aligned to the most significant bits; the frames stay.
    {
        const auto before = frames;
        ASSERT_TRUE(choose("pic", "Multiple TIF files, MSB (*.tif)"));
        ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 0, 10, 1));
        for (const auto& f : frames) ASSERT_TRUE(recorder.RecordFrame(f.data()));
        ASSERT_TRUE(recorder.StopRecording());
        EXPECT_EQ(frames, before);
        QStringList tifs = QDir(dir.path()).entryList({"pic*.tif"}, QDir::Files, QDir::Name);
        ASSERT_EQ(tifs.size(), 20);
        EXPECT_EQ(tifs.first(), "pic00.tif");
        const QString info = run("tiffinfo", {dir.filePath("pic07.tif")});
        EXPECT_TRUE(info.contains("Image Width: 64 Image Length: 48")) << info.toStdString();
        EXPECT_TRUE(info.contains("Bits/Sample: 16")) << info.toStdString();
    }
    // One TIF of all 20 frames stacked.
    {
        ASSERT_TRUE(choose("stack", "Single TIF file, LSB (*.tif)"));
        ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 20, 10, 1));
        for (const auto& f : frames) ASSERT_TRUE(recorder.RecordFrame(f.data()));
        EXPECT_FALSE(recorder.RecordFrame(frames[0].data()));  // the capacity is full
        ASSERT_TRUE(recorder.StopRecording());
        const QString info = run("tiffinfo", {dir.filePath("stack.tif")});
        EXPECT_TRUE(info.contains("Image Width: 64 Image Length: 960")) << info.toStdString();
    }
}

TEST_F(VideoRecorder, SingleRawFileAndRenamingRules) {
    ASSERT_TRUE(choose("one", "Single RAW file (*.raw)"));
    ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 4, 2, 0, 8, 1));
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(recorder.RecordFrame(a));
    ASSERT_TRUE(recorder.RecordFrame(a));
    ASSERT_TRUE(recorder.StopRecording());
    EXPECT_EQ(QFileInfo(dir.filePath("one.raw")).size(), 16);

    // A single numbered frame keeps its name.
    ASSERT_TRUE(choose("solo.raw", "Multiple RAW files(*.raw)"));
    ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 4, 2, 0, 8, 1));
    ASSERT_TRUE(recorder.RecordFrame(a));
    ASSERT_TRUE(recorder.StopRecording());
    EXPECT_TRUE(QFile::exists(dir.filePath("solo0.raw")));

    // Twelve: 0 to 9 get two digits, 10 and 11 keep theirs.
    ASSERT_TRUE(choose("scan.raw", "Multiple RAW files(*.raw)"));
    ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 4, 2, 0, 8, 1));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(recorder.RecordFrame(a));
    ASSERT_TRUE(recorder.StopRecording());
    for (const char* name : {"scan00.raw", "scan09.raw", "scan10.raw", "scan11.raw"})
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name;
    EXPECT_FALSE(QFile::exists(dir.filePath("scan9.raw")));
}

TEST_F(VideoRecorder, CodecSettingAndEmptySingleTif) {
    ASSERT_TRUE(choose("clip", "AVI (*.avi)"));
    recorder.m_AviRecordRenderedImage = false;
    PublishedSettings::instance().internal.setValue("_conf/VideoRecorder.Codec", "MJPGX");
    EXPECT_FALSE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 0, 8, 1));
    EXPECT_STREQ(recorder.GetLastErrorMessage(), "Invalid codec name in settings");
    PublishedSettings::instance().internal.setValue("_conf/VideoRecorder.Codec", "MJPG");
    EXPECT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 0, 8, 1));
    EXPECT_TRUE(recorder.StopRecording());

    ASSERT_TRUE(choose("empty", "Single TIF file, MSB (*.tif)"));
    ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 8, 8, 5, 8, 1));
    EXPECT_FALSE(recorder.StopRecording());
}

// The video writer encodes 8-bit samples only: raw frames of more bits are
// refused when the recording starts, with the reason, and a picture it
// cannot take is refused frame by frame; nothing throws out of the recorder.
TEST_F(VideoRecorder, AviTakesEightBitSamplesOnly) {
    const struct {
        int bits, channels;
        bool starts;
    } cases[] = {{8, 1, true}, {10, 1, false}, {12, 1, false}, {16, 1, false}, {16, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        ASSERT_TRUE(choose("raw", "AVI (*.avi)"));
        recorder.m_AviRecordRenderedImage = false;
        EXPECT_EQ(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 0, c.bits,
                                          c.channels),
                  c.starts);
        if (!c.starts) {
            EXPECT_TRUE(QString::fromUtf8(recorder.GetLastErrorMessage()).startsWith("AVI records raw frames of 8 bits only"))
                << recorder.GetLastErrorMessage();
            std::vector<uint16_t> frame(size_t(64) * 48 * size_t(c.channels), 0x0ABC);
            EXPECT_NO_THROW(EXPECT_FALSE(recorder.RecordFrame(frame.data())));
        }
        EXPECT_NO_THROW(recorder.StopRecording());
    }
    // Rendered pictures: one the writer cannot take (16-bit grey, kept as it
    // is) is refused, the next 8-bit one is written.
    ASSERT_TRUE(choose("rendered", "AVI (*.avi)"));
    recorder.m_AviConvertToColorImage = false;
    ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Invalid, nullptr, -1, -1, 0, -1, -1));
    QImage deep(64, 48, QImage::Format_Grayscale16);
    deep.fill(0);
    QImage grey(64, 48, QImage::Format_Grayscale8);
    grey.fill(0);
    bool taken = true;
    EXPECT_NO_THROW(taken = recorder.RecordFrame(deep));
    EXPECT_FALSE(taken);
    EXPECT_NO_THROW(recorder.StopRecording());
}

// Raw 8-bit mono frames with the default codec (raw YUV 4:2:0) make a file
// that plays: ffprobe counts every frame, the video reader decodes each one,
// and every grey sample comes back within the rounding of limited-range YUV.
TEST_F(VideoRecorder, RawMonoAviWithTheDefaultCodecDecodesEveryFrame) {
    const int width = 64, height = 48, count = 5;
    const int tolerance = 3;  // 256 levels through the 219 steps of limited-range luma
    std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(size_t(width) * height));
    for (int i = 0; i < count; ++i)
        for (size_t k = 0; k < frames[i].size(); ++k) frames[i][k] = uint8_t(k * 3 + size_t(i) * 41);
    ASSERT_TRUE(choose("mono", "AVI (*.avi)"));
    recorder.m_AviRecordRenderedImage = false;
    ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, width, height, 0, 8, 1))
        << recorder.GetLastErrorMessage();
    for (const auto& f : frames) ASSERT_TRUE(recorder.RecordFrame(f.data()));
    ASSERT_TRUE(recorder.StopRecording());

    const QString path = dir.filePath("mono.avi");
    const QString probe = run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                          "stream=nb_read_frames,width,height", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.trimmed().toStdString(), "64,48,5");

    cv::VideoCapture reader(QFile::encodeName(path).toStdString());
    ASSERT_TRUE(reader.isOpened());
    cv::Mat decoded;
    int read = 0;
    for (; reader.read(decoded); ++read) {
        SCOPED_TRACE(testing::Message() << "frame " << read);
        ASSERT_LT(read, count);
        ASSERT_EQ(decoded.type(), CV_8UC3);
        ASSERT_EQ(decoded.size(), cv::Size(width, height));
        cv::Mat grey;
        cv::extractChannel(decoded, grey, 1);
        const cv::Mat original(height, width, CV_8UC1, frames[size_t(read)].data());
        cv::Mat difference;
        cv::absdiff(grey, original, difference);
        double worst = 0;
        cv::minMaxLoc(difference, nullptr, &worst);
        EXPECT_LE(worst, tolerance);
    }
    EXPECT_EQ(read, count);
}

// Every recording type against a FIFO, a symlink and a folder planted at
// the file it writes first: refused with the reason (before the recording
// starts for the files named as chosen, at the first frame for numbered
// files), nothing hangs, and what was planted stays as it was.
TEST_F(VideoRecorder, EveryTypeRefusesANameThatIsNoRegularFile) {
    const struct {
        const char* chosen;
        const char* filter;
        const char* firstFile;  // what the recording writes first
    } types[] = {
        {"clip.avi", "AVI (*.avi)", "clip.avi"},
        {"one.raw", "Single RAW file (*.raw)", "one.raw"},
        {"scan.raw", "Multiple RAW files(*.raw)", "scan0.raw"},
        {"stack.tif", "Single TIF file, LSB (*.tif)", "stack.tif"},
        {"pic.tif", "Multiple TIF files, LSB (*.tif)", "pic0.tif"},
    };
    const std::vector<uint8_t> frame(64 * 48, 0x5A);
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    for (const auto& type : types)
        for (const VNTest::PlantedName::Kind kind : VNTest::PlantedName::kKinds) {
            SCOPED_TRACE(testing::Message() << type.filter << " to a " << VNTest::PlantedName::name(kind));
            ASSERT_TRUE(choose(type.chosen, type.filter));
            recorder.m_AviRecordRenderedImage = false;
            const QString first = dir.filePath(type.firstFile);
            VNTest::PlantedName planted(kind, first.toStdString());
            ASSERT_TRUE(planted.planted());
            QString messages;
            stream->setString(&messages, QIODevice::WriteOnly);
            if (recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 2, 8, 1)) {
                EXPECT_FALSE(recorder.RecordFrame(frame.data()));
                recorder.StopRecording();
            }
            stream->setDevice(previous);
            const QString reason = "Cannot write '" + first + "': not a regular file";
            EXPECT_TRUE(QString::fromUtf8(recorder.GetLastErrorMessage()).contains(reason))
                << recorder.GetLastErrorMessage();
            EXPECT_TRUE(planted.unchanged());
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                      kind == VNTest::PlantedName::Link ? 2 : kind == VNTest::PlantedName::Fifo ? 1 : 0)
                << "nothing else was left behind";
        }
}

// Every file in `folder`, hidden ones too.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A codec the video writer refuses (a name that is no four-letter code, a
// code it has no encoder for) refuses an AVI recording when it starts, for
// raw frames and for rendered pictures alike (their writer opens only with
// the first picture), with the reason and nothing left on disk. The other
// types do not use the codec and record.
TEST_F(VideoRecorder, ACodecTheWriterRefusesRefusesTheRecordingWhenItStarts) {
    const struct {
        const char* filter;
        bool rendered;
        bool avi;
    } types[] = {
        {"AVI (*.avi)", true, true},
        {"AVI (*.avi)", false, true},
        {"Single RAW file (*.raw)", false, false},
        {"Multiple RAW files(*.raw)", false, false},
        {"Single TIF file, LSB (*.tif)", false, false},
        {"Multiple TIF files, LSB (*.tif)", false, false},
    };
    const struct {
        const char* codec;
        const char* reason;
    } codecs[] = {{"ABC", "Invalid codec name in settings"}, {"ZZZZ", "Couldn't initialize video writer"}};
    const std::vector<uint8_t> frame(64 * 48, 0x5A);
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    for (const auto& codec : codecs)
        for (const auto& type : types) {
            SCOPED_TRACE(testing::Message() << type.filter << (type.rendered ? " (rendered)" : "") << " with codec "
                                            << codec.codec);
            PublishedSettings::instance().internal.setValue("_conf/VideoRecorder.Codec", codec.codec);
            ASSERT_TRUE(choose("clip", type.filter));
            recorder.m_AviRecordRenderedImage = type.rendered;
            const bool started =
                type.rendered
                    ? recorder.StartRecording(25.0, false, QImage::Format_Invalid, nullptr, -1, -1, 0, -1, -1)
                    : recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 2, 8, 1);
            if (type.avi) {
                EXPECT_FALSE(started);
                EXPECT_STREQ(recorder.GetLastErrorMessage(), codec.reason);
                if (started) {
                    recorder.RecordFrame(picture);
                    recorder.StopRecording();
                }
                EXPECT_EQ(filesIn(dir.path()), QStringList()) << "nothing is left on disk";
            } else {
                ASSERT_TRUE(started) << recorder.GetLastErrorMessage();
                EXPECT_TRUE(recorder.RecordFrame(frame.data()));
                EXPECT_TRUE(recorder.StopRecording());
                EXPECT_FALSE(filesIn(dir.path()).isEmpty());
            }
            for (const QString& name : filesIn(dir.path())) QFile::remove(dir.filePath(name));
        }
}

// The disk fills up while each type records (no file may grow past a limit
// set after three frames): the first write that fails ends the recording,
// reported with the reason, later frames are refused without a write, and
// what was written before stays whole: the single RAW file ends with the
// third frame (the cut fourth is gone), the numbered files are the first
// three, the AVI video is kept and said to be incomplete. The single TIF is
// written only at the stop, which fails with the reason and leaves nothing.
TEST_F(VideoRecorder, EveryTypeEndsAtTheFirstWriteAFullDiskRefuses) {
    const int width = 256, height = 192;
    const int64_t frameBytes = int64_t(width) * height;
    const struct {
        const char* filter;
        bool rendered;
        bool oneGrowingFile;  // the limit is above what the file holds already
        int stopFails;        // the first failure comes only with the stop
        const char* kept;     // the files kept, %1 a frame index; empty for none
    } types[] = {
        {"AVI (*.avi)", true, true, false, "clip.avi"},
        {"AVI (*.avi)", false, true, false, "clip.avi"},
        {"Single RAW file (*.raw)", false, true, false, "clip.raw"},
        {"Multiple RAW files(*.raw)", false, false, false, "clip%1.raw"},
        {"Single TIF file, LSB (*.tif)", false, false, true, ""},
        {"Multiple TIF files, LSB (*.tif)", false, false, false, "clip%1.tif"},
    };
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(size_t(frameBytes)));
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t k = 0; k < frames[i].size(); ++k) frames[i][k] = uint8_t(k * 5 + i * 29);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
    auto record = [&](size_t i, bool rendered) {
        if (!rendered) return recorder.RecordFrame(frames[i].data());
        QImage picture(frames[i].data(), width, height, width, QImage::Format_Indexed8);
        picture.setColorTable(grey);
        return recorder.RecordFrame(picture.copy());
    };
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    for (const auto& type : types) {
        SCOPED_TRACE(testing::Message() << type.filter << (type.rendered ? " (rendered)" : ""));
        ASSERT_TRUE(choose("clip", type.filter));
        recorder.m_AviRecordRenderedImage = type.rendered;
        const bool started =
            type.rendered ? recorder.StartRecording(25.0, false, QImage::Format_Invalid, nullptr, -1, -1, 0, -1, -1)
                          : recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, width, height,
                                                    int(frames.size()), 8, 1);
        ASSERT_TRUE(started) << recorder.GetLastErrorMessage();
        for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(record(i, type.rendered));
        int64_t onDisk = 0;
        for (const QString& name : filesIn(dir.path())) onDisk = std::max<int64_t>(onDisk, QFileInfo(dir.filePath(name)).size());
        QString messages;
        stream->setString(&messages, QIODevice::WriteOnly);
        size_t taken = 3;
        bool stopped = true;
        {
            FileSizeLimit full(uint64_t((type.oneGrowingFile ? onDisk : 0) + frameBytes / 2));
            ASSERT_TRUE(full.active());
            while (taken < frames.size() && record(taken, type.rendered)) ++taken;
            if (taken < frames.size()) {
                EXPECT_TRUE(recorder.hasFailed());
                EXPECT_FALSE(record(taken, type.rendered)) << "a frame after the failure is refused";
            }
            stopped = recorder.StopRecording();
        }
        stream->setDevice(previous);
        if (type.stopFails) {
            EXPECT_EQ(taken, frames.size()) << "the frames are kept in memory until the stop";
            EXPECT_FALSE(stopped);
        } else {
            EXPECT_LT(taken, type.rendered ? frames.size() : size_t(4)) << "the first failed write ends the recording";
        }
        const QString error = QString::fromUtf8(recorder.GetLastErrorMessage());
        EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
        EXPECT_TRUE(messages.contains(error)) << messages.toStdString();
        const QString kept = QString::fromLatin1(type.kept);
        QStringList expected;
        if (kept.contains("%1"))
            for (int i = 0; i < 3; ++i) expected << kept.arg(i);
        else if (!kept.isEmpty())
            expected << kept;
        EXPECT_EQ(filesIn(dir.path()), expected) << "only what was written whole is kept";
        if (kept.endsWith(".raw")) {
            QByteArray whole;
            for (size_t i = 0; i < 3; ++i) whole += QByteArray(reinterpret_cast<const char*>(frames[i].data()), int(frameBytes));
            QByteArray onFile;
            for (const QString& name : expected) {
                QFile f(dir.filePath(name));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                onFile += f.readAll();
            }
            EXPECT_TRUE(onFile == whole) << "the file holds the first three frames, and nothing of the fourth";
        }
        if (kept.endsWith(".avi")) {
            EXPECT_TRUE(error.contains("incomplete")) << error.toStdString();
        }
        for (const QString& name : filesIn(dir.path())) QFile::remove(dir.filePath(name));
    }
}

// While it lives, the calling thread's file accesses run as an unprivileged
// user when `active` and the test runs as root, whom permission bits do not
// bind.
class UnprivilegedFileAccess {
public:
    explicit UnprivilegedFileAccess(bool active) : m_previous(active && ::geteuid() == 0 ? ::setfsuid(65534) : -1) {}
    ~UnprivilegedFileAccess() {
        if (m_previous >= 0) ::setfsuid(static_cast<uid_t>(m_previous));
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

private:
    int m_previous;
};

// Every recording type into a folder that is missing, that is a path under a
// regular file, or that its user may not write into: refused when the
// recording starts, the folder named with the reason, and nothing written.
TEST_F(VideoRecorder, EveryTypeRefusesAFolderItCannotWriteInto) {
    const char* const filters[] = {"AVI (*.avi)", "Single RAW file (*.raw)", "Multiple RAW files(*.raw)",
                                   "Single TIF file, LSB (*.tif)", "Multiple TIF files, MSB (*.tif)"};
    {
        QFile plain(dir.filePath("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("readonly"));
    // The parents are searchable and the folder itself read-only: only the
    // right to write into it is missing.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("readonly")).constData(), 0555), 0);
    const struct {
        const char* folder;
        const char* reason;
        bool unprivileged;
    } folders[] = {
        {"missing", "No such file or directory", false},
        {"plain/sub", "Not a directory", false},
        {"readonly", "Permission denied", true},
    };
    const std::vector<uint8_t> frame(64 * 48, 0x5A);
    for (const char* chosenFilter : filters)
        for (const auto& f : folders) {
            SCOPED_TRACE(testing::Message() << chosenFilter << " into " << f.folder);
            ASSERT_TRUE(choose(QString::fromLatin1(f.folder) + "/clip", chosenFilter));
            for (const bool rendered : {false, true}) {
                if (rendered && !recorder.isRecordingTypeAVI()) continue;
                recorder.m_AviRecordRenderedImage = rendered;
                bool started = true;
                {
                    UnprivilegedFileAccess user(f.unprivileged);
                    started = rendered ? recorder.StartRecording(25.0, false, QImage::Format_Invalid, nullptr, -1, -1,
                                                                 0, -1, -1)
                                       : recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64,
                                                                 48, 2, 8, 1);
                }
                EXPECT_FALSE(started);
                if (started) {
                    recorder.RecordFrame(frame.data());
                    recorder.StopRecording();
                }
                const QString expected =
                    "Cannot record into the folder '" + dir.filePath(f.folder) + "': " + f.reason;
                EXPECT_EQ(QString::fromUtf8(recorder.GetLastErrorMessage()), expected);
            }
        }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    EXPECT_TRUE(QDir(dir.filePath("readonly")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(QFileInfo(dir.filePath("plain")).size(), 0);
}

// A recording that grows while it records replaces a file already at its
// name only when it ends: until then the old file is whole.
TEST_F(VideoRecorder, GrowingRecordingsReplaceTheOldFileAtTheStop) {
    for (const char* chosenFilter : {"Single RAW file (*.raw)", "AVI (*.avi)"}) {
        SCOPED_TRACE(chosenFilter);
        const QString name = QString::fromLatin1(chosenFilter).startsWith("AVI") ? "old.avi" : "old.raw";
        {
            QFile old(dir.filePath(name));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        ASSERT_TRUE(choose(name, chosenFilter));
        recorder.m_AviRecordRenderedImage = false;
        ASSERT_TRUE(recorder.StartRecording(25.0, false, QImage::Format_Indexed8, nullptr, 64, 48, 0, 8, 1));
        const std::vector<uint8_t> frame(64 * 48, 0x21);
        ASSERT_TRUE(recorder.RecordFrame(frame.data()));
        QFile old(dir.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        ASSERT_TRUE(recorder.StopRecording());
        EXPECT_GT(QFileInfo(dir.filePath(name)).size(), 64 * 48 - 1);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no work file left";
        QFile::remove(dir.filePath(name));
    }
}

// The recorder's exported helpers for other users: QImage to matrix copies
// by format, 4-channel matrices back to ARGB32 pictures, and the hex table.
TEST(VideoRecorderHelpers, ImageMatrixCopiesAndHexTable) {
    QImage rgb32(2, 1, QImage::Format_RGB32);
    rgb32.setPixel(0, 0, 0xFF102030u);
    rgb32.setPixel(1, 0, 0xFF405060u);
    QImage rgb888(2, 1, QImage::Format_RGB888);
    rgb888.fill(QColor(1, 2, 3));
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.fill(QColor(9, 9, 9));
    const struct {
        const char* what;
        const QImage image;
        int type;
        std::vector<uchar> first;  // the first pixel's bytes
    } cases[] = {
        {"RGB32", rgb32, CV_8UC4, {0x30, 0x20, 0x10, 0xFF}},
        {"RGB888", rgb888, CV_8UC3, {1, 2, 3}},
        {"grey, as ARGB32", grey, CV_8UC4, {9, 9, 9, 0xFF}},
        {"invalid", QImage(), -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image = c.image;
        cv::Mat mat;
        qimage_to_mat(image, mat);
        if (c.type < 0) {
            EXPECT_TRUE(mat.empty());
            continue;
        }
        ASSERT_EQ(mat.type(), c.type);
        ASSERT_EQ(mat.size(), cv::Size(2, 1));
        if (!image.isNull()) image.fill(0);  // a copy: the matrix keeps its pixels
        EXPECT_EQ(std::vector<uchar>(mat.data, mat.data + c.first.size()), c.first);
    }

    cv::Mat bgra(1, 2, CV_8UC4, cv::Scalar(0x30, 0x20, 0x10, 0xFF));
    QImage out;
    mat_to_qimage(bgra, out);
    bgra.setTo(cv::Scalar(0, 0, 0, 0));
    ASSERT_EQ(out.format(), QImage::Format_ARGB32);
    EXPECT_EQ(out.size(), QSize(2, 1));
    EXPECT_EQ(out.pixel(1, 0), 0xFF102030u);
    mat_to_qimage(cv::Mat(1, 2, CV_16UC1, cv::Scalar(7)), out);
    EXPECT_EQ(out.pixel(1, 0), 0xFF102030u) << "a matrix of another type leaves the picture";
    mat_to_qimage(cv::Mat(1, 2, CV_8UC3, cv::Scalar(7, 7, 7)), out);
    EXPECT_TRUE(out.isNull());

    const unsigned short values[] = {1, 0x2A, 0x300, 0xFFFF};
    DataTextParamsNew params;
    params.valuesPerLine = 4;
    EXPECT_EQ(data2hextext(4, values, &params), "   0    1    2    3 \n\n0001 002a 0300 ffff ");
}

TEST(VideoSaveDialogOptions, MsbRowFollowsTifFilters) {
    VideoSaveDialog dialog(QDir::tempPath(), "AVI (*.avi);; Single TIF file, MSB (*.tif)", "Record Video");
    EXPECT_FALSE(dialog.options()->isMSBRowVisible());
    EXPECT_TRUE(dialog.SaveInMsb());
    dialog.on_filterSelected("Single TIF file, MSB (*.tif)");
    EXPECT_TRUE(dialog.options()->isMSBRowVisible());
    dialog.on_filterSelected("AVI (*.avi)");
    EXPECT_FALSE(dialog.options()->isMSBRowVisible());
    dialog.on_filterSelected("TIFF (*.TIFF)");
    EXPECT_TRUE(dialog.options()->isMSBRowVisible());
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
}

// A command's output comes from its program run without a shell: quoted
// words stay whole, shell syntax is passed on as text and runs nothing, and
// a program that is not there gives no output.
TEST(VideoSaveDialogOptions, ExecRunsTheNamedProgramWithoutAShell) {
    QTemporaryDir dir;
    const std::string planted = QFile::encodeName(dir.filePath("planted")).toStdString();
    const struct {
        std::string command, output;
    } cases[] = {
        {"printf %s| one \"two three\"", "one|two three|"},
        {"echo $HOME; touch " + planted, "$HOME; touch " + planted + "\n"},
        {"no-such-program-anywhere -v", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(exec(c.command), c.output);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("planted")));
}

TEST(VideoSaveDialogOptions, FindCodecsListsFfmpegLines) {
    const QStringList codecs = FindCodecs();
    ASSERT_FALSE(codecs.isEmpty());
    EXPECT_TRUE(codecs.filter("rawvideo").size() >= 1);
    for (const QString& line : codecs) EXPECT_FALSE(line.isEmpty());
}

}  // namespace VideoRecorder_test
