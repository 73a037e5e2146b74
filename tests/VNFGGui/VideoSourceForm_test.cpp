// The video-source page: the channel shift of each depth, the comparison of
// fixed-colour values below the widget's resolution, the pixel-format list,
// the file and folder choices; and on the camera-simulator board the refresh
// table (source kinds, mono and colour patterns, depths 8 to 16 bits) and the
// user's choices turned into camera writes whose started frames follow the
// source, also in the buffers of a simulated grabber cabled to the board.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "ColorViewerContainerDialog.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "VNFGLib.h"
#include "VNFGLibBoardAccess.h"
#include "VNHWSimulatedBoards.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/StreamControlTessaro.h"
#include "VNTestProcess.h"
#include "VNTestWait.h"
#include "VideoSourceForm.h"

namespace VideoSourceForm_test {
namespace {

// Screenshots are kept as artefacts in the build folder.
QString ScreenshotPath(const char* name) {
    // The folder sits beside the test binaries' own folder, whatever the working folder is at the
    // time. mkpath() also succeeds when the folder exists already, so repeated runs and several
    // tests can share it.
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    return shots + QLatin1Char('/') + QLatin1String(name);
}

using GuiTest::WaitFor;

// Looks the widget up by object name, at any depth below the page. T must be the widget's class or
// a base of it, so QWidget finds any widget by name and QAbstractButton finds radio buttons and
// check boxes alike.
template <class T>
T* Child(QWidget& page, const char* name) {
    T* child = page.findChild<T*>(QLatin1String(name));
    // The ASSERT macros return without a value and so can't be used in a function that returns a
    // pointer. This check records a missing name and lets the call go on.
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Every signal of the page, counted.
struct PageSignals {
    // A spy records from its construction on, so the place where a test creates this object
    // decides what is counted. Tests that first refresh the page or set the camera up build it
    // afterwards.
    explicit PageSignals(VideoSourceForm& page)
        : type(&page, &VideoSourceForm::videoSourceTypeChanged),
          file(&page, &VideoSourceForm::videoSourceFilePathChanged),
          folder(&page, &VideoSourceForm::videoSourceFolderPathChanged),
          fileType(&page, &VideoSourceForm::videoSourceFileTypeChanged),
          patternType(&page, &VideoSourceForm::videoSourcePatternTypeChanged),
          fileCount(&page, &VideoSourceForm::videoSourceFileCountChanged),
          patternValue(&page, &VideoSourceForm::videoSourcePatternValueChanged) {}
    // A total of zero shows at once that none of the seven signals was sent, so a test that
    // expects silence need not name the signal it fears.
    int total() const {
        return type.count() + file.count() + folder.count() + fileType.count() + patternType.count() +
               fileCount.count() + patternValue.count();
    }
    // Each spy is a list of emissions, and each emission a list of arguments: file.at(0).at(0) is
    // the path carried by the first file signal.
    QSignalSpy type, file, folder, fileType, patternType, fileCount, patternValue;
};

// In these rows the last hex digit of a code picks the shift: 1 to 5 give 0, 2, 4, 6 and 8, which
// is the depth less eight bits. So 0x103 (12 bits) gives 4, and 0x311 and 0x101 both give 0.
// Digits outside that range give -1, but the code 0 as a whole gives 0.
TEST(VideoSourceFormRules, ChannelShiftByDepth) {
    const struct {
        uint32_t code;
        int shift;
    } rows[] = {{0, 0},      {0x101, 0}, {0x102, 2},  {0x103, 4},  {0x104, 6},  {0x105, 8},
                {0x311, 0},  {0x405, 8}, {0x100, -1}, {0x106, -1}, {0x10F, -1}, {0x1000, -1}};
    for (const auto& row : rows) EXPECT_EQ(VideoSourceForm::ChannelShift(row.code), row.shift) << std::hex << row.code;
}

// Two colours count as the same when their first four words agree after the shift. With shift 4,
// 4080 and 4095 both become 255 and 15 becomes 0, so the first row matches; 4064 becomes 254, so
// the second doesn't. Without this tolerance a camera value with low bits set could not equal what
// an 8-bit widget shows.
TEST(VideoSourceFormRules, CameraBitsBelowTheWidgetsResolutionDoNotCount) {
    // The fifth word defaults to zero on both sides, so it can decide the result only in the row
    // that sets it.
    const auto values = [](uint16_t r, uint16_t g, uint16_t b, uint16_t a, uint16_t last = 0) {
        VideoSourcePatternValues v;
        v.words[0] = r, v.words[1] = g, v.words[2] = b, v.words[3] = a, v.words[4] = last;
        return v;
    };
    // Each row is the widget's record, the camera's record, the shift for the depth, and whether
    // the two must compare equal.
    const struct {
        VideoSourcePatternValues widget, camera;
        int shift;
        bool same;
    } rows[] = {
        {values(4080, 0, 0, 4080), values(4095, 15, 0, 4080), 4, true},   // 12 bits: the low four bits are ignored
        {values(4080, 0, 0, 4080), values(4064, 0, 0, 4080), 4, false},
        {values(200, 100, 50, 255), values(200, 100, 50, 255), 0, true},  // 8 bits: exact
        {values(200, 100, 50, 255), values(201, 100, 50, 255), 0, false},
        {values(0xFF00, 0, 0, 0), values(0xFFFF, 0xFF, 0, 0), 8, true},   // 16 bits
        {values(0, 0, 0, 0), values(0, 0, 0, 0, 1), 0, false},             // the last word counts whole
    };
    for (const auto& row : rows) EXPECT_EQ(VideoSourceForm::SamePatternValues(row.widget, row.camera, row.shift), row.same);
}

TEST(VideoSourceFormRules, PixelFormatListOffersMonoBayerRgbAndRgbaOnce) {
    VideoSourceForm page;
    auto* list = Child<QComboBox>(page, "comboBoxPixelFormat");
    // The list's label names what it lists.
    EXPECT_EQ(Child<QLabel>(page, "labelSelectPatterType")->text().toStdString(), "Select pattern type:");
    // A new page holds just the placeholder, whose data of -1 is no pixel format code. Real
    // formats therefore start at index 1.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0).toStdString(), "<Select>");
    EXPECT_EQ(list->itemData(0).toLongLong(), -1);
    page.AddPixelFormat(QStringLiteral("Mono8"), 0x101);
    // The same format offered twice must leave one entry, since a page may be given its formats
    // more than once.
    page.AddPixelFormat(QStringLiteral("Mono8"), 0x101);
    page.AddPixelFormat(QStringLiteral("BayerGR8"), 0x311);
    page.AddPixelFormat(QStringLiteral("RGB8"), 0x401);
    page.AddPixelFormat(QStringLiteral("RGBA8"), 0x501);
    // This format and the next two are the ones the page must leave out: the joined list below
    // ends at RGBA8, with no entry for the codes 0x611, 0x201 and 0x001.
    page.AddPixelFormat(QStringLiteral("YUV422_8"), 0x611);
    page.AddPixelFormat(QStringLiteral("RGB8_Planar"), 0x201);
    page.AddPixelFormat(QStringLiteral("Raw"), 0x001);
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
    EXPECT_EQ(names.join(',').toStdString(), "<Select>,Mono8,BayerGR8,RGB8,RGBA8");
    // Index 3 is RGB8, after the placeholder, Mono8 and BayerGR8. Its data is the code given to
    // AddPixelFormat(), which shows that text and code stay paired although a duplicate was
    // refused.
    EXPECT_EQ(list->itemData(3).toLongLong(), 0x401);

    // The seven kinds take the indexes 0 to 6. The tests below rely on 6 being the fixed colour
    // when they write that number to the camera.
    auto* patterns = Child<QComboBox>(page, "comboBoxPatternType");
    ASSERT_EQ(patterns->count(), 7);
    EXPECT_EQ(patterns->itemText(6).toStdString(), "Fixed");
}

// The page gets no project model here, so it has no camera to compare with or write to. Its radio
// buttons, spin box and list must then stay silent, while a path picked in a dialog is still sent.
TEST(VideoSourceFormRules, WithoutACameraTheControlsSendNothingButChoicesOfFilesDo) {
    VideoSourceForm page;
    PageSignals spies(page);
    Child<QRadioButton>(page, "radioButtonFolder")->click();
    Child<QRadioButton>(page, "radioButtonPng")->click();
    Child<QRadioButton>(page, "radioButtonDiagonalPattern")->click();
    Child<QSpinBox>(page, "spinBoxFiles")->setValue(5);
    Child<QComboBox>(page, "comboBoxPatternType")->setCurrentIndex(3);
    EXPECT_EQ(spies.total(), 0);

    auto* file = Child<QLineEdit>(page, "lineEditFile");
    // A text set beforehand makes a cancelled dialog visible: had the empty answer been taken
    // over, this name would be gone.
    file->setText(QStringLiteral("kept.png"));
    // The dialog hooks are static and thus shared by all pages in the process. They are saved here
    // and put back at the end, also because the replacements capture this test's local variables
    // by reference and must not be called after it returns.
    const auto previousOpen = VideoSourceForm::openImageDialog;
    const auto previousFolder = VideoSourceForm::selectFolderDialog;
    // An empty answer stands for a cancelled dialog. The lambdas read the variable when they are
    // called, so assigning to it later changes what the next click returns without installing them
    // again.
    QString answer;
    bool nonNative = false;
    VideoSourceForm::openImageDialog = [&](QWidget*, bool n) {
        nonNative = n;
        return answer;
    };
    VideoSourceForm::selectFolderDialog = [&](QWidget*, bool n) {
        nonNative = n;
        return answer;
    };
    Child<QPushButton>(page, "pushButtonFileBrowse")->click();
    EXPECT_EQ(file->text().toStdString(), "kept.png") << "a cancelled choice changes nothing";
    EXPECT_FALSE(nonNative) << "DontUseNativeDialog defaults to false";
    // The folder button passes its own default for the non-native flag: true, where the file
    // button passed false. The answer is still empty, so this click too must send nothing.
    Child<QPushButton>(page, "pushButtonFolderSelect")->click();
    EXPECT_TRUE(nonNative) << "VideoSourceForm.DontUseNativeDialog defaults to true";
    EXPECT_EQ(spies.total(), 0);
    answer = QStringLiteral("/images/one.png");
    Child<QPushButton>(page, "pushButtonFileBrowse")->click();
    EXPECT_EQ(file->text(), answer);
    // The count is asserted before the first entry is read, because at(0) on an empty spy would
    // stop the program instead of failing the test.
    ASSERT_EQ(spies.file.count(), 1);
    EXPECT_EQ(spies.file.at(0).at(0).toString(), answer);
    answer = QStringLiteral("/images");
    Child<QPushButton>(page, "pushButtonFolderSelect")->click();
    ASSERT_EQ(spies.folder.count(), 1);
    EXPECT_EQ(Child<QLineEdit>(page, "lineEditFolder")->text(), answer);
    VideoSourceForm::openImageDialog = previousOpen;
    VideoSourceForm::selectFolderDialog = previousFolder;
}

// ---- on the camera-simulator board ----

// A grey picture whose samples change along both axes, so that a shifted or
// transposed frame shows.
QImage RampImage(int width, int height) {
    // A step right adds 3 and a step down adds 5, modulo 256. Pixel (1,0) is 3 but (0,1) is 5, so
    // swapped axes differ; the last pixel of a 64 x 48 picture is 189 + 235 = 424, stored as 168.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.scanLine(y)[x] = static_cast<uchar>((x * 3 + y * 5) & 0xFF);
    return image;
}

// What a camera parameters page does with the page's signals: each becomes a
// write of the like-named camera feature.
void ForwardToCamera(VideoSourceForm& page, CameraModel* camera) {
    // Captures the camera pointer by value and is itself copied into the lambdas below, so the
    // connections work after this function has returned. They have no receiver object and end with
    // the page, so the camera must live as long as the page can send.
    const auto write = [camera](const char* name, const QVariant& value) {
        EXPECT_TRUE(camera->SetParameter(QString::fromLatin1(name), value)) << name;
    };
    // The integer signals are widened to qlonglong, the type the fixture also uses for Width,
    // Height and PixelFormat. The two path signals are passed on as strings.
    QObject::connect(&page, &VideoSourceForm::videoSourceTypeChanged,
                     [write](int v) { write("VideoSourceType", qlonglong(v)); });
    QObject::connect(&page, &VideoSourceForm::videoSourceFileTypeChanged,
                     [write](int v) { write("VideoSourceFileType", qlonglong(v)); });
    QObject::connect(&page, &VideoSourceForm::videoSourcePatternTypeChanged,
                     [write](int v) { write("VideoSourcePatternType", qlonglong(v)); });
    QObject::connect(&page, &VideoSourceForm::videoSourceFileCountChanged,
                     [write](int v) { write("VideoSourceFileCount", qlonglong(v)); });
    QObject::connect(&page, &VideoSourceForm::videoSourceFilePathChanged,
                     [write](const QString& v) { write("SourceFilePath", v); });
    QObject::connect(&page, &VideoSourceForm::videoSourceFolderPathChanged,
                     [write](const QString& v) { write("SourceFolderPath", v); });
    // The signal carries an untyped pointer to a VideoSourcePatternValues. It is read within the
    // emission, as the lambda is called directly, so the record need not outlive the signal.
    QObject::connect(&page, &VideoSourceForm::videoSourcePatternValueChanged, [write](void* values) {
        const auto* record = static_cast<const VideoSourcePatternValues*>(values);
        const char* names[] = {"VideoSourcePatternValue1", "VideoSourcePatternValue2", "VideoSourcePatternValue3",
                               "VideoSourcePatternValue4"};
        // Words 0 to 3 go to the features numbered 1 to 4. The record's fifth word has no feature
        // here and is not written.
        for (int i = 0; i < 4; ++i) write(names[i], qlonglong(record->words[i]));
    });
}

// SetUp() only stores settings; a test calls Open() itself, which lets the derived fixture add a
// second board before the scan. Open() builds from the bottom up: the grabber model, its camera,
// the project on the grabber, the page on the project. TearDown() takes them apart in the opposite
// order.
class SimulatorPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings below are the test's own process's: a whole run's
        // process keeps its board for the tests after this one.
        VN_TEST_OWN_PROCESS_SETUP();
        // These settings have to be in place before Open() scans for devices. 0x100 is also the
        // low half of the number Open() gives to the GrabberModel.
        GuiTest::SetConf("DemoDevicePID", 0x100);
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
        // The simulated board's sequencer never reports its stream active:
        // a start waits for it only briefly.
        GuiTest::SetConf("Stream.StreamCheckActiveTimeout", 1);
    }
    // Opens the simulator, board `index` of the scan, and its camera.
    void Open(int index = 0) {
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_grabber = std::make_unique<GrabberModel>(0xFACE0100u, index, false);
        ASSERT_TRUE(m_grabber->Open(QString()));
        bool retain = false;
        ASSERT_EQ(m_grabber->CamerasScan(retain, false), 1);
        ASSERT_TRUE(m_grabber->OpenCamera(0, QString(), QString()));
        m_camera = m_grabber->GetCamera(0);
        ASSERT_TRUE(m_camera && m_camera->IsVideoSource());
        // The size is fixed before any start, because the frame helpers copy kWidth * kHeight
        // bytes from a stream buffer and rely on the camera having that size.
        ASSERT_TRUE(m_camera->SetParameter(QStringLiteral("Width"), qlonglong(kWidth)));
        ASSERT_TRUE(m_camera->SetParameter(QStringLiteral("Height"), qlonglong(kHeight)));
        m_project = std::make_unique<ProjectModel>(QString());
        // The project needs its grabber before the page gets the project, so that the page can
        // reach the camera from its first refresh on.
        m_project->SetGrabberModel(m_grabber.get());
        m_page = std::make_unique<VideoSourceForm>();
        m_page->SetProjectModel(m_project.get());
        // All of kFormats is offered, including YUV422_8, which the page leaves out by its own
        // rule.
        for (const auto& format : kFormats) m_page->AddPixelFormat(QString::fromLatin1(format.name), format.value);
    }
    // The page refers to the project and the project to the grabber, so users go before what they
    // use. Resetting an empty pointer does nothing, which covers tests that dropped the page and
    // project earlier. m_camera must not be used after this.
    void TearDown() override {
        m_page.reset();
        m_project.reset();
        m_grabber.reset();
    }
    // Writes the code that belongs to the name in kFormats. A name outside that table writes
    // nothing and leaves the camera's format as it was, so callers must use the table's names.
    void SetFormat(const char* name) {
        for (const auto& format : kFormats)
            if (std::string(format.name) == name) {
                ASSERT_TRUE(m_camera->SetParameter(QStringLiteral("PixelFormat"), qlonglong(format.value))) << name;
            }
    }
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for every
    // child as long as the page has not been shown, and most of the checks run on a page that is
    // not on screen.
    bool Shown(const char* name) { return !Child<QWidget>(*m_page, name)->isHidden(); }
    bool Checked(const char* name) { return Child<QAbstractButton>(*m_page, name)->isChecked(); }
    // Reads the four bytes straight from the board, past the camera model, so a test can see what
    // a start really programmed into the sequencer.
    uint32_t SequencerRegister(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(VNFG_DeviceDirectHardwareRead(m_grabber->GetHandle(), StreamControlTessaro::SEQUENCER_0_CSR_ADDR + offset,
                                                reinterpret_cast<uint8_t*>(&value), sizeof(value)),
                  FGSTATUS_OK);
        return value;
    }
    // The first frame the board sends: the stream's first buffer after a
    // start, which programs the board's frame sequencer.
    std::vector<uint8_t> StartAndTakeFrame(int index = 0) {
        // A start that returns true is not taken as proof: the enable bit and the image width are
        // read back from the board too, before a buffer is looked at.
        EXPECT_TRUE(m_camera->Start(0));
        EXPECT_NE(SequencerRegister(StreamControlTessaro::SCSR_Control) & StreamControlTessaro::kControlEnable, 0u);
        EXPECT_EQ(SequencerRegister(StreamControlTessaro::SCSR_ImgWidth), static_cast<uint32_t>(kWidth));
        const auto* frame = static_cast<const uint8_t*>(m_camera->GetFramePointer(index));
        std::vector<uint8_t> bytes;
        // Copies one byte per pixel, 64 * 48 = 3072, so the result is a whole frame only for 8-bit
        // formats. The copy keeps the frame independent of later starts that reuse the buffers. A
        // null buffer gives an empty vector, which callers check for or which fails their
        // comparisons.
        if (frame) bytes.assign(frame, frame + kWidth * kHeight);
        m_camera->Stop();
        return bytes;
    }

    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    struct Format {
        const char* name;
        qint64 value;
    };
    static constexpr Format kFormats[] = {{"Mono8", 0x101},  {"Mono10", 0x102}, {"Mono12", 0x103},
                                          {"Mono14", 0x104}, {"Mono16", 0x105}, {"BayerGR8", 0x311},
                                          {"RGB8", 0x401},   {"RGBA8", 0x501},  {"YUV422_8", 0x611}};
    // Declared so that destruction, which runs backwards, also ends the page first and the grabber
    // last, as TearDown() does.
    std::unique_ptr<GrabberModel> m_grabber;
    // Not owned: it comes from m_grabber and is good only while that model keeps the camera open.
    CameraModel* m_camera = nullptr;
    std::unique_ptr<ProjectModel> m_project;
    std::unique_ptr<VideoSourceForm> m_page;
};

// Each row puts the camera into a state through its own setters, refreshes the page and compares
// the widgets. The page has no forwarder here, so a signal sent by mistake would show in the spies
// rather than change the camera and hide itself.
TEST_F(SimulatorPage, RefreshShowsTheCamerasSourceAndWritesNothing) {
    VN_TEST_OWN_PROCESS();
    Open();
    QTemporaryDir folder;
    struct Row {
        const char* label;
        // 0 is the pattern, 1 the file and 2 the folder; the number is also the index into
        // sourceRadios below.
        int type;
        const char* format;
        int pattern;
        int fileType;
        uint16_t red, alpha;  // the camera's fixed colour (green and blue as red)
        // expected
        std::vector<const char*> shown, hidden;
        // May differ from the camera's pattern: on Mono8 the colour kind 3 is shown as 2, and on
        // BayerGR8 kind 1 is shown as 0. On RGB8 kind 5 stays 5, with the colour box checked.
        int comboIndex;
        const char* kindChecked;  // null: none
        bool colourChecked, colourShown;
        int widgetRed, widgetAlpha;  // -1: not checked
    };
    // The fixed rows set the bits below the widget's resolution to prove that they are dropped. At
    // 10 bits, red is (200 << 2) | 3 = 803, and 803 >> 2 is 200 again; at 12 bits, (100 << 4) | 15
    // = 1615 gives 100; at 16 bits, 65535 gives 255 and an alpha of 256 gives 1.
    const Row rows[] = {
        {"pattern, mono ramp in colour shows its mono variant", 0, "Mono8", 3, 0, 0, 0,
         {"patternTypeControls", "labelPattenSample"}, {"comboBoxPatternType", "lineEditFile", "lineEditFolder",
          "radioButtonPng", "listWidgetFiles", "widgetColorDialog"},
         2, "radioButtonVerticalPattern", false, false, -1, -1},
        {"pattern, colour diagonal ramp", 0, "RGB8", 5, 0, 0, 0, {"patternTypeControls", "checkBoxColorPattern"},
         {"widgetColorDialog", "lineEditFile"}, 5, "radioButtonDiagonalPattern", true, true, -1, -1},
        {"pattern, Bayer shows mono", 0, "BayerGR8", 1, 0, 0, 0, {"patternTypeControls"}, {"checkBoxColorPattern"}, 0,
         "radioButtonHorizontalPattern", false, false, -1, -1},
        {"fixed 8 bits", 0, "Mono8", 6, 0, 200, 255, {"widgetColorDialog"}, {"labelPattenSample", "checkBoxColorPattern"},
         6, "radioButtonFixedPattern", false, false, 200, 255},
        {"fixed 10 bits", 0, "Mono10", 6, 0, (200 << 2) | 3, 255 << 2, {"widgetColorDialog"}, {}, 6,
         "radioButtonFixedPattern", false, false, 200, 255},
        {"fixed 12 bits", 0, "Mono12", 6, 0, (100 << 4) | 15, 128 << 4, {"widgetColorDialog"}, {}, 6,
         "radioButtonFixedPattern", false, false, 100, 128},
        {"fixed 14 bits", 0, "Mono14", 6, 0, (50 << 6) | 63, 255 << 6, {"widgetColorDialog"}, {}, 6,
         "radioButtonFixedPattern", false, false, 50, 255},
        {"fixed 16 bits", 0, "Mono16", 6, 0, (255 << 8) | 255, 1 << 8, {"widgetColorDialog"}, {}, 6,
         "radioButtonFixedPattern", false, false, 255, 1},
        {"file with a ramp pattern", 1, "Mono8", 0, 1, 0, 0, {"lineEditFile", "pushButtonFileBrowse", "spinBoxFiles"},
         {"patternTypeControls", "comboBoxPatternType", "lineEditFolder", "radioButtonRaw", "widgetColorDialog"}, 0,
         "radioButtonHorizontalPattern", false, false, -1, -1},
        {"folder of PNG files", 2, "Mono12", 2, 3, 0, 0,
         {"lineEditFolder", "pushButtonFolderSelect", "radioButtonPng", "listWidgetFiles"},
         {"patternTypeControls", "lineEditFile"}, 2, "radioButtonVerticalPattern", false, false, -1, -1},
    };
    const char* kinds[] = {"radioButtonHorizontalPattern", "radioButtonVerticalPattern", "radioButtonDiagonalPattern",
                           "radioButtonFixedPattern"};
    // One set of spies covers all rows, so its total must still be zero after the last one. A
    // signal sent by any refresh keeps failing the check from that row on.
    PageSignals spies(*m_page);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SetFormat(row.format);
        ASSERT_EQ(m_camera->SetVideoSourceType(row.type), FGSTATUS_OK);
        ASSERT_EQ(m_camera->SetVideoSourcePatternType(row.pattern), FGSTATUS_OK);
        ASSERT_EQ(m_camera->SetVideoSourceFileType(row.fileType), FGSTATUS_OK);
        ASSERT_EQ(m_camera->SetVideoSourcePatternValues(row.red, row.red, row.red, row.alpha), FGSTATUS_OK);
        m_camera->SetSourceFilePath(folder.filePath(QStringLiteral("one.png")));
        m_camera->SetSourceFolderPath(folder.path());
        // Read before the refresh and compared after it: selecting the format in the page's list
        // must not write a format back to the camera.
        const QVariant format = m_camera->GetParameter(QStringLiteral("PixelFormat"));

        m_page->RefreshFromModels();
        EXPECT_EQ(m_page->updatingCount(), 0);
        EXPECT_EQ(spies.total(), 0) << "a refresh sends nothing";
        EXPECT_EQ(m_camera->GetParameter(QStringLiteral("PixelFormat")), format);
        EXPECT_EQ(m_camera->GetVideoSourcePatternType(), row.pattern) << "the camera keeps its kind";
        EXPECT_EQ(Child<QComboBox>(*m_page, "comboBoxPixelFormat")->currentText().toStdString(), row.format);
        for (const char* name : row.shown) EXPECT_TRUE(Shown(name)) << name;
        for (const char* name : row.hidden) EXPECT_FALSE(Shown(name)) << name;
        EXPECT_EQ(Child<QComboBox>(*m_page, "comboBoxPatternType")->currentIndex(), row.comboIndex);
        // All four buttons are checked, not just the expected one, so a button left over from the
        // row before is noticed. Both sides compare as text, not as pointers.
        for (const char* kind : kinds) EXPECT_EQ(Checked(kind), row.kindChecked == std::string(kind)) << kind;
        EXPECT_EQ(Checked("checkBoxColorPattern"), row.colourChecked);
        EXPECT_EQ(Shown("checkBoxColorPattern"), row.colourShown);
        const char* sourceRadios[] = {"radioButtonPattern", "radioButtonFile", "radioButtonFolder"};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Checked(sourceRadios[i]), i == row.type) << sourceRadios[i];
        if (row.type == 1) {
            EXPECT_EQ(Child<QLineEdit>(*m_page, "lineEditFile")->text(), folder.filePath(QStringLiteral("one.png")));
        }
        if (row.type == 2) {
            EXPECT_EQ(Child<QLineEdit>(*m_page, "lineEditFolder")->text(), folder.path());
            EXPECT_TRUE(Checked("radioButtonPng"));
        }
        auto* colour = Child<ColorViewerContainerDialog>(*m_page, "widgetColorDialog");
        // Rows about other sources carry -1, since the colour widget is hidden there and its
        // numbers mean nothing for them.
        if (row.widgetRed >= 0) {
            EXPECT_EQ(colour->getValueSpinBoxRedH(), row.widgetRed);
            EXPECT_EQ(colour->getValueSpinBoxBlueH(), row.widgetRed);
            EXPECT_EQ(colour->getValueSpinBoxAlphaH(), row.widgetAlpha);
        }
    }
    EXPECT_EQ(spies.total(), 0);

    // The page as the user sees it: a fixed colour on an RGB camera.
    SetFormat("RGB8");
    ASSERT_EQ(m_camera->SetVideoSourceType(0), FGSTATUS_OK);
    ASSERT_EQ(m_camera->SetVideoSourcePatternType(6), FGSTATUS_OK);
    ASSERT_EQ(m_camera->SetVideoSourcePatternValues(255, 128, 0, 255), FGSTATUS_OK);
    m_page->resize(520, 760);
    m_page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    // Refreshes once more, now that the window is on screen, so the picture shows the camera state
    // written above rather than the last table row.
    m_page->RefreshFromModels();
    EXPECT_EQ(spies.total(), 0);
    // Taken once the layout no longer keeps room for the hidden pattern picture.
    auto* pattern = Child<QWidget>(*m_page, "patternTypeControls");
    EXPECT_TRUE(WaitFor([&] { return pattern->height() == pattern->sizeHint().height(); }));
    EXPECT_TRUE(m_page->grab().save(ScreenshotPath("video-source-page.png")));
}

// Runs the whole way round: a click changes the page, the page sends a signal, ForwardToCamera()
// turns it into a feature write, and the next started frame must show the new source. The camera
// is read back between the steps, so a failure tells which half broke.
TEST_F(SimulatorPage, ChoicesBecomeCameraWritesAndTheStartedFramesFollowTheSource) {
    VN_TEST_OWN_PROCESS();
    Open();
    ForwardToCamera(*m_page, m_camera);
    SetFormat("Mono8");
    ASSERT_EQ(m_camera->SetVideoSourceType(0), FGSTATUS_OK);
    ASSERT_EQ(m_camera->SetVideoSourcePatternType(0), FGSTATUS_OK);
    // Brings the page in line with the camera before the spies exist. Clicks are then real changes
    // against a known state, and the counts below start from zero.
    m_page->RefreshFromModels();
    PageSignals spies(*m_page);

    // Pattern kinds: a horizontal ramp changes along a line, a vertical one down a column.
    const auto alongLine = [](const std::vector<uint8_t>& f) { return f.size() > 1 && f[0] != f[kWidth - 1]; };
    // Compares the first pixel with the one in the last line of the same column, offset 64 * 47 =
    // 3008; alongLine compares it with offset 63. An empty frame answers false to both, so the
    // EXPECT_TRUE of each pair catches a missing frame.
    const auto downColumn = [](const std::vector<uint8_t>& f) {
        return f.size() > 1 && f[0] != f[static_cast<size_t>(kWidth) * (kHeight - 1)];
    };
    std::vector<uint8_t> frame = StartAndTakeFrame();
    EXPECT_TRUE(alongLine(frame));
    EXPECT_FALSE(downColumn(frame));
    Child<QRadioButton>(*m_page, "radioButtonVerticalPattern")->click();
    EXPECT_EQ(spies.patternType.count(), 1);
    EXPECT_EQ(m_camera->GetVideoSourcePatternType(), 2);
    frame = StartAndTakeFrame();
    EXPECT_FALSE(alongLine(frame));
    EXPECT_TRUE(downColumn(frame));

    // The fixed colour: the widget's value reaches every pixel.
    Child<QRadioButton>(*m_page, "radioButtonFixedPattern")->click();
    EXPECT_EQ(m_camera->GetVideoSourcePatternType(), 6);
    // The refresh after the switch to the fixed kind loads the camera's present colour into the
    // widget, so the colour set next is a change made from there.
    m_page->RefreshFromModels();
    Child<ColorViewerContainerDialog>(*m_page, "widgetColorDialog")->setColor(QColor(90, 90, 90, 255));
    // At least one signal is asked for, not exactly one: what counts is the value the camera holds
    // in the end. At Mono8 the shift is 0, so the widget's 90 must arrive as 90.
    ASSERT_GE(spies.patternValue.count(), 1);
    uint16_t values[4] = {};
    m_camera->GetVideoSourcePatternValues(values[0], values[1], values[2], values[3]);
    EXPECT_EQ(values[0], 90);
    frame = StartAndTakeFrame();
    // Needed before the count below, which would hold for an empty frame too: zero matching bytes
    // out of zero.
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 90), static_cast<long>(frame.size()));

    // One file: the frame is the image.
    QTemporaryDir folder;
    // The picture has exactly the camera's size, so frame and file can be compared byte for byte,
    // with no scaling or cropping in between.
    const QImage image = RampImage(kWidth, kHeight);
    const QString file = folder.filePath(QStringLiteral("frame.png"));
    ASSERT_TRUE(image.save(file));
    const auto previousOpen = VideoSourceForm::openImageDialog;
    const auto previousFolder = VideoSourceForm::selectFolderDialog;
    VideoSourceForm::openImageDialog = [&](QWidget*, bool) { return file; };
    // The path is picked while the pattern is still the source. It must reach the camera all the
    // same, so that the file is known when the source type changes on the next line.
    Child<QPushButton>(*m_page, "pushButtonFileBrowse")->click();
    Child<QRadioButton>(*m_page, "radioButtonFile")->click();
    EXPECT_EQ(m_camera->GetVideoSourceType(), 1);
    EXPECT_EQ(m_camera->GetSourceFilePath(), file);
    frame = StartAndTakeFrame();
    // Guards the loop below, which reads 64 bytes per line from the frame and would run past the
    // end of a shorter one. The lines are compared one at a time because QImage may pad its lines,
    // while the frame has none.
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(0, std::memcmp(frame.data() + y * kWidth, image.constScanLine(y), kWidth)) << "line " << y;

    // A folder of two PNG files, one frame each.
    QTemporaryDir images;
    for (const int value : {10, 20}) {
        QImage flat(kWidth, kHeight, QImage::Format_Grayscale8);
        flat.fill(value);
        ASSERT_TRUE(flat.save(images.filePath(QStringLiteral("frame%1.png").arg(value))));
    }
    VideoSourceForm::selectFolderDialog = [&](QWidget*, bool) { return images.path(); };
    Child<QRadioButton>(*m_page, "radioButtonFolder")->click();
    // One signal for the change to the file and one for the change to the folder. The button that
    // is switched off each time must not add a signal of its own.
    EXPECT_EQ(spies.type.count(), 2);
    // Choosing it again while the camera already reports it sends nothing.
    QMetaObject::invokeMethod(m_page.get(), "on_radioButtonFolder_toggled", Q_ARG(bool, true));
    EXPECT_EQ(spies.type.count(), 2);
    Child<QPushButton>(*m_page, "pushButtonFolderSelect")->click();
    Child<QRadioButton>(*m_page, "radioButtonPng")->click();
    Child<QSpinBox>(*m_page, "spinBoxFiles")->setValue(2);
    EXPECT_EQ(m_camera->GetVideoSourceType(), 2);
    // 3 is the file type of PNG, the same code the refresh table uses for its folder row.
    EXPECT_EQ(m_camera->GetVideoSourceFileType(), 3);
    EXPECT_EQ(m_camera->GetVideoSourceFileCount(), 2);
    // Started by hand instead of through StartAndTakeFrame(), because both frames have to come
    // from the same start and that helper returns a single buffer.
    ASSERT_TRUE(m_camera->Start(0));
    std::vector<int> firstBytes;
    for (int i = 0; i < 2; ++i) {
        const auto* bytes = static_cast<const uint8_t*>(m_camera->GetFramePointer(i));
        ASSERT_NE(bytes, nullptr);
        // Every byte must equal the first, so each buffer holds one whole file and no mixture of
        // the two. The first byte can then stand for the frame.
        EXPECT_EQ(std::count(bytes, bytes + kWidth * kHeight, bytes[0]), kWidth * kHeight) << "frame " << i;
        firstBytes.push_back(bytes[0]);
    }
    m_camera->Stop();
    // Sorted so that the test doesn't depend on the order in which the folder's files were read.
    // Two copies of one file would still fail, as {10, 10} is not {10, 20}.
    std::sort(firstBytes.begin(), firstBytes.end());
    EXPECT_EQ(firstBytes, (std::vector<int>{10, 20}));
    VideoSourceForm::openImageDialog = previousOpen;
    VideoSourceForm::selectFolderDialog = previousFolder;
}

// The simulated CoaXPress grabber (board 0) cabled to the simulator (board 1): the frames the grabber
// receives are the ones the simulator sends, and they follow the page's pattern, file and folder.
class SimulatorPageLoopBack : public SimulatorPage {
protected:
    // Takes the base fixture's settings and then changes the board to 0x400, so the base must run
    // first. All of it has to be stored before OpenBoth() scans and connects.
    void SetUp() override {
        SimulatorPage::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        GuiTest::SetConf("DemoDevicePID", 0x400);
        GuiTest::SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
        GuiTest::SetConf("Discovery.PostSpeedResyncTime", 0);
        GuiTest::SetConf("Discovery.SpeedSyncRetryTimeout", 1);
        GuiTest::SetConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
        GuiTest::SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    }
    void OpenBoth() {
        // The simulator is added before Open(1) scans, so that the scan finds it as the second
        // board. Board 0 is the grabber chosen by the setting.
        ASSERT_EQ(HW_OK, VNHW_AddSoftwareBoard(VNHW_SOFTWARE_CAMERA_SIMULATOR_PID));
        Open(1);
        m_receiver = std::make_unique<GrabberModel>(0xFACE0400u, 0, false);
        ASSERT_TRUE(m_receiver->Open(QString()));
        // The cable needs the hardware handles of both boards, so it follows the two opens. It
        // must come before the receiver's camera scan, which finds its one camera through it.
        ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(FG_HANDLE_PTRS[0]->hwHandle, 0, FG_HANDLE_PTRS[1]->hwHandle, 0));
        bool retain = false;
        ASSERT_EQ(m_receiver->CamerasScan(retain, false), 1);
        ASSERT_TRUE(m_receiver->OpenCamera(0, QString(), QString()));
        // m_remote is the simulator seen from the grabber's end and m_camera the same device at
        // its own end. The page writes to m_camera, and m_remote is used to receive.
        m_remote = m_receiver->GetCamera(0);
        ASSERT_NE(m_remote, nullptr);
    }
    void TearDown() override {
        // Both models are closed before the boards beneath them are removed: the receiver here,
        // the simulator in the base. A skipped test added no board, so there is none to remove.
        m_receiver.reset();
        SimulatorPage::TearDown();
        if (!IsSkipped()) VNHW_RemoveSoftwareBoards();
    }
    // Starts the grabber, then the simulator; once the grabber has a few frames, checks that each of
    // its buffers that received one holds one of the simulator's buffers, and returns the first.
    std::vector<uint8_t> SendAndReceive() {
        const size_t size = static_cast<size_t>(kWidth) * kHeight;
        // The receiver starts first, so it is ready when the simulator's first frame arrives.
        EXPECT_TRUE(m_remote->Start(0));
        EXPECT_TRUE(m_camera->Start(0));
        EXPECT_TRUE(VNTest::WaitUntil([&] { return m_remote->GetFrameCounter() >= 4; }))
            << m_remote->GetFrameCounter() << " frames";
        // The sender stops first, so that no frame is still on its way when the receiver stops.
        // The buffers are read after both have stopped and no longer change under the comparison.
        m_camera->Stop();
        m_remote->Stop();
        std::vector<std::vector<uint8_t>> sent;
        for (uint64_t i = 0; i < m_camera->GetFramesInStream(); ++i) {
            const auto* bytes = static_cast<const uint8_t*>(m_camera->GetFramePointer(static_cast<int>(i)));
            if (bytes) sent.emplace_back(bytes, bytes + size);
        }
        std::vector<uint8_t> first;
        // The counter goes on past the number of buffers, while a buffer can be read only if it
        // exists. With 10 frames in 4 buffers all 4 are checked; with 5 frames in 16 buffers just
        // the first 5 are, because the rest hold nothing received.
        const uint64_t filled = std::min(m_remote->GetFrameCounter(), m_remote->GetFramesInStream());
        for (uint64_t i = 0; i < filled; ++i) {
            const auto* bytes = static_cast<const uint8_t*>(m_remote->GetFramePointer(static_cast<int>(i)));
            if (!bytes) continue;
            std::vector<uint8_t> frame(bytes, bytes + size);
            // Looks for an equal frame anywhere among the sent ones, since the two streams may
            // have different numbers of buffers and a buffer's index need not match on both ends.
            EXPECT_NE(std::find(sent.begin(), sent.end(), frame), sent.end()) << "buffer " << i;
            if (first.empty()) first = frame;
        }
        return first;
    }

    std::unique_ptr<GrabberModel> m_receiver;
    CameraModel* m_remote = nullptr;
};

// Repeats the way from click to frame with the cable in between. The page still writes to the
// simulator, but the frames judged here are the ones in the grabber's buffers.
TEST_F(SimulatorPageLoopBack, TheCabledGrabbersFramesFollowThePagesPatternFileAndFolder) {
    VN_TEST_OWN_PROCESS();
    OpenBoth();
    ForwardToCamera(*m_page, m_camera);
    SetFormat("Mono8");
    ASSERT_EQ(m_camera->SetVideoSourceType(0), FGSTATUS_OK);
    ASSERT_EQ(m_camera->SetVideoSourcePatternType(0), FGSTATUS_OK);
    m_page->RefreshFromModels();
    const auto alongLine = [](const std::vector<uint8_t>& f) { return f.size() > 1 && f[0] != f[kWidth - 1]; };
    const auto downColumn = [](const std::vector<uint8_t>& f) {
        return f.size() > 1 && f[0] != f[static_cast<size_t>(kWidth) * (kHeight - 1)];
    };
    std::vector<uint8_t> frame = SendAndReceive();
    EXPECT_TRUE(alongLine(frame));
    EXPECT_FALSE(downColumn(frame));
    Child<QRadioButton>(*m_page, "radioButtonVerticalPattern")->click();
    // The streams were stopped by the call before, so this one starts afresh with the new pattern.
    // A buffer still holding the old ramp would match nothing the simulator sent and fail inside
    // SendAndReceive().
    frame = SendAndReceive();
    EXPECT_FALSE(alongLine(frame));
    EXPECT_TRUE(downColumn(frame));

    // One file: the grabber receives the image.
    QTemporaryDir folder;
    const QImage image = RampImage(kWidth, kHeight);
    const QString file = folder.filePath(QStringLiteral("frame.png"));
    ASSERT_TRUE(image.save(file));
    const auto previousOpen = VideoSourceForm::openImageDialog;
    const auto previousFolder = VideoSourceForm::selectFolderDialog;
    VideoSourceForm::openImageDialog = [&](QWidget*, bool) { return file; };
    Child<QPushButton>(*m_page, "pushButtonFileBrowse")->click();
    Child<QRadioButton>(*m_page, "radioButtonFile")->click();
    ASSERT_EQ(m_camera->GetVideoSourceType(), 1);
    frame = SendAndReceive();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(0, std::memcmp(frame.data() + y * kWidth, image.constScanLine(y), kWidth)) << "line " << y;

    // A folder of one flat PNG file: every received pixel holds its value.
    QTemporaryDir images;
    QImage flat(kWidth, kHeight, QImage::Format_Grayscale8);
    flat.fill(40);
    ASSERT_TRUE(flat.save(images.filePath(QStringLiteral("frame40.png"))));
    VideoSourceForm::selectFolderDialog = [&](QWidget*, bool) { return images.path(); };
    Child<QRadioButton>(*m_page, "radioButtonFolder")->click();
    Child<QPushButton>(*m_page, "pushButtonFolderSelect")->click();
    Child<QRadioButton>(*m_page, "radioButtonPng")->click();
    // A count of one leaves a single possible picture, so it doesn't matter which of the received
    // buffers is returned.
    Child<QSpinBox>(*m_page, "spinBoxFiles")->setValue(1);
    ASSERT_EQ(m_camera->GetVideoSourceType(), 2);
    frame = SendAndReceive();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 40), static_cast<long>(frame.size()));
    VideoSourceForm::openImageDialog = previousOpen;
    VideoSourceForm::selectFolderDialog = previousFolder;
}

// A frame count typed digit by digit reaches the camera once, at Return; so
// does a colour channel typed into the fixed colour's box.
TEST_F(SimulatorPage, TypedNumbersReachTheCameraOnceAtTheEndOfTheEdit) {
    VN_TEST_OWN_PROCESS();
    Open();
    ForwardToCamera(*m_page, m_camera);
    SetFormat("Mono8");
    // The folder source is chosen because the number of files belongs to it; the page must show
    // its spin box for the keys to reach it.
    ASSERT_EQ(m_camera->SetVideoSourceType(2), FGSTATUS_OK);
    m_page->RefreshFromModels();
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    // A widget gets the keyboard focus only in the active window, so this comes before setFocus().
    // The end of an edit is tied to Return or to losing the focus.
    QApplication::setActiveWindow(m_page.get());
    PageSignals spies(*m_page);
    auto* files = Child<QSpinBox>(*m_page, "spinBoxFiles");
    files->setFocus();
    // Ctrl+A selects the old number, so the digits replace it instead of being added to it. A page
    // that wrote at each key would send 1, 12 and 120.
    QTest::keyClick(files, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(files, QStringLiteral("120"));
    EXPECT_EQ(spies.fileCount.count(), 0) << "typing writes nothing";
    QTest::keyClick(files, Qt::Key_Return);
    EXPECT_EQ(spies.fileCount.count(), 1);
    EXPECT_EQ(m_camera->GetVideoSourceFileCount(), 120);

    ASSERT_EQ(m_camera->SetVideoSourceType(0), FGSTATUS_OK);
    ASSERT_EQ(m_camera->SetVideoSourcePatternType(6), FGSTATUS_OK);
    m_page->RefreshFromModels();
    auto* red = Child<QSpinBox>(*m_page, "red_spin_box_multiplied");
    // The colour box becomes visible only after the refresh to the fixed kind, and a hidden widget
    // can't take the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return red->isVisible(); }));
    // Drops whatever was counted since the spies were made, so the two checks below see only the
    // typing and the Return.
    spies.patternValue.clear();
    red->setFocus();
    QTest::keyClick(red, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(red, QStringLiteral("123"));
    EXPECT_EQ(spies.patternValue.count(), 0) << "typing writes nothing";
    QTest::keyClick(red, Qt::Key_Return);
    EXPECT_EQ(spies.patternValue.count(), 1);
}

TEST_F(SimulatorPage, AGeneratorsProjectWindowShowsTheVideoSourceTab) {
    VN_TEST_OWN_PROCESS();
    Open();
    // The window brings a page of its own on a project of its own. The fixture's pair is dropped
    // first, so that one page at a time works on the grabber, which stays with the fixture.
    m_page.reset();
    m_project.reset();
    const auto previousQuestion = ProjectWindow::saveQuestion;
    // Answers the question about saving that a window with a project may ask. The default set in
    // main() would fail the test.
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Discard); };
    int tabKind = 0;
    // Both values of the setting are tried: the video source tab must be there each time, the
    // grabber tab exactly when the setting is true.
    for (const bool alwaysGrabber : {false, true}) {
        SaveSetting<bool>(SettingAlpha, QStringLiteral("GUI.AlwaysShowGrabberTab"), alwaysGrabber);
        // The grabber is opened again for each window, after the window of the round before has
        // gone. The check at the end therefore asks it for camera 0 anew and doesn't use m_camera.
        ASSERT_TRUE(m_grabber->Open(QString()));
        auto* project = new ProjectModel(QString());
        project->SetGrabberModel(m_grabber.get());
        ProjectWindow window(project, nullptr, &tabKind);
        QStringList tabs;
        // Joins object name and title as name=title, so one search checks both, and a failure
        // prints the whole set of tabs.
        for (int i = 0; i < window.count(); ++i) tabs << window.widget(i)->objectName() + '=' + window.tabText(i);
        const std::string text = tabs.join(',').toStdString();
        EXPECT_NE(text.find("tabVideoSource=Video source"), std::string::npos) << text;
        EXPECT_EQ(text.find("tabGrabberParameters=PCI Device") != std::string::npos, alwaysGrabber) << text;
        ASSERT_NE(window.videoSourcePage, nullptr);
        // The window's refresh attached the page to camera 0 when there is one.
        EXPECT_EQ(static_cast<VideoSourceForm*>(window.videoSourcePage)->cameraModel(), m_grabber->GetCamera(0));
    }
    // The setting is stored outside the window and would outlast this test, so it is put back to
    // false.
    SaveSetting<bool>(SettingAlpha, QStringLiteral("GUI.AlwaysShowGrabberTab"), false);
    ProjectWindow::saveQuestion = previousQuestion;
}

// ForwardToCamera() is not used here: the window's own camera page has to turn the signals into
// writes. That makes this the check of the real connection the other tests imitate.
TEST_F(SimulatorPage, InAProjectWindowTheCameraPageWritesThePagesChoicesAndTheFramesFollow) {
    VN_TEST_OWN_PROCESS();
    Open();
    SetFormat("Mono8");
    ASSERT_EQ(m_camera->SetVideoSourceType(0), FGSTATUS_OK);
    ASSERT_EQ(m_camera->SetVideoSourcePatternType(0), FGSTATUS_OK);
    m_page.reset();
    m_project.reset();
    const auto previousQuestion = ProjectWindow::saveQuestion;
    const auto previousOpen = VideoSourceForm::openImageDialog;
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Discard); };
    int tabKind = 0;
    {
        // The window works on the fixture's grabber without owning it, so it lives in this inner
        // block and is gone before TearDown() resets the grabber.
        auto* project = new ProjectModel(QString());
        project->SetGrabberModel(m_grabber.get());
        ProjectWindow window(project, nullptr, &tabKind);
        auto* page = qobject_cast<VideoSourceForm*>(window.videoSourcePage);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->cameraModel(), m_camera);

        // The camera page offers the camera's formats by their names.
        QStringList formats;
        // Nobody calls AddPixelFormat() here; the names come from the camera. Four Bayer formats
        // appear where the fixture's table has one, and YUV422_8 is left out again.
        auto* list = Child<QComboBox>(*page, "comboBoxPixelFormat");
        for (int i = 0; i < list->count(); ++i) formats << list->itemText(i);
        EXPECT_EQ(formats.join(',').toStdString(),
                  "<Select>,Mono8,Mono10,Mono12,Mono14,Mono16,BayerGR8,BayerRG8,BayerGB8,BayerBG8,RGB8,RGBA8");
        EXPECT_EQ(list->currentText().toStdString(), "Mono8");

        // Through the window's camera page: the vertical ramp.
        Child<QRadioButton>(*page, "radioButtonVerticalPattern")->click();
        EXPECT_EQ(m_camera->GetVideoSourcePatternType(), 2);
        std::vector<uint8_t> frame = StartAndTakeFrame();
        ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
        EXPECT_EQ(frame[0], frame[kWidth - 1]) << "constant along a line";
        EXPECT_NE(frame[0], frame[static_cast<size_t>(kWidth) * (kHeight - 1)]) << "rising down a column";

        // One file.
        QTemporaryDir folder;
        QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
        // A ramp unlike RampImage(), with steps of 7 across and 1 down, so pixel (1,0) is 7 and
        // (0,1) is 1. Swapped axes or a shifted line would show in the comparison.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) image.scanLine(y)[x] = static_cast<uchar>((x * 7 + y) & 0xFF);
        const QString file = folder.filePath(QStringLiteral("frame.png"));
        ASSERT_TRUE(image.save(file));
        VideoSourceForm::openImageDialog = [&](QWidget*, bool) { return file; };
        Child<QPushButton>(*page, "pushButtonFileBrowse")->click();
        Child<QRadioButton>(*page, "radioButtonFile")->click();
        EXPECT_EQ(m_camera->GetVideoSourceType(), 1);
        EXPECT_EQ(m_camera->GetSourceFilePath(), file);
        EXPECT_FALSE(Child<QWidget>(*page, "lineEditFile")->isHidden());
        frame = StartAndTakeFrame();
        ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(0, std::memcmp(frame.data() + y * kWidth, image.constScanLine(y), kWidth)) << "line " << y;

        // Brings the page's tab to the front, since the picture taken below shows just the current
        // tab.
        window.setCurrentWidget(page);
        window.resize(560, 520);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(window.grab().save(ScreenshotPath("project-window-video-source.png")));
    }
    // Put back after the block, when the window is closed: the question about saving may still
    // come while it is being destroyed.
    VideoSourceForm::openImageDialog = previousOpen;
    ProjectWindow::saveQuestion = previousQuestion;
}

}  // namespace
}  // namespace VideoSourceForm_test
