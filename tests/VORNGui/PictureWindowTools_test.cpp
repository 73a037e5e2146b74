// The picture window's tool bars driven through their actions on a window
// over the fake source: zoom, replay of the stream's buffers (wrapped, and
// with nothing received), dark- and flat-field calibration and correction,
// raw saving, recording (a codec the writer refuses, a disk that fills up, a
// full single TIF file), hex mode, grids, the histogram window, the value
// span and the soft mouse; and the grid geometry as a table, tiny images
// included.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "../VNLogger/VNLogCapture.h"
#include "FakePictureModel.h"
#include "FileSizeLimit.h"
#include "FrameConversion.h"
#include "FrameDumps.h"
#include "GraphicsViewWindow.h"
#include "GridPatterns.h"
#include "HistogramDialog.h"
#include "HistogramWidget.h"
#include "PictureFileDialogs.h"
#include "PictureMdiSubWindow.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PublishedSettings.h"
#include "QHexEditQuill.h"
#include "QHexRenderer.h"
#include "SystemMessage.h"
#include "UsagePlot.h"
#include "VNLoggerChannel.h"
#include "VNSpanWidget.h"
#include "VNTestPlantedName.h"
#include "VNVideoRecorder.h"

namespace PictureWindowTools_test {

// ---- grid geometry ---------------------------------------------------------------

TEST(GridGeometry, StepsLinesAndTinyImages) {
    const GridPatterns g = GridPatterns::build(1000, 600);
    EXPECT_EQ(g.step, 120);
    EXPECT_EQ(g.fineStep, 37);
    EXPECT_EQ(g.plus[0], QLineF(500, 180, 500, 420));
    EXPECT_EQ(g.plus[1], QLineF(380, 300, 620, 300));
    EXPECT_EQ(g.cross[0], QLineF(380, 180, 620, 420));
    // Vertical lines at 500 +- 0, 120, 240, 360, 480 and horizontal ones at
    // 300 +- 0, 120, 240: two lines per step.
    EXPECT_EQ(g.grid.size(), 2 * 5 + 2 * 3);
    EXPECT_TRUE(g.grid.contains(QLineF(20, 0, 20, 600)));
    EXPECT_TRUE(g.grid.contains(QLineF(0, 60, 1000, 60)));

    // Images under 16 (or 5) pixels: a step of 0 gives the centre lines only,
    // and every loop ends.
    const struct {
        int w, h, step, fineStep, gridLines, fineLines;
    } tiny[] = {
        {10, 10, 2, 0, 2 * 3 + 2 * 3, 4},  // fine step 0: the centre lines
        {15, 4, 0, 0, 4, 4},
        {4, 3, 0, 0, 4, 4},                // height 3: cy 1
        {1, 1, 0, 0, 0, 0},                // neither side above 1 pixel
        {0, 0, 0, 0, 0, 0},
        {2, 1, 0, 0, 2, 2},
    };
    for (const auto& t : tiny) {
        const GridPatterns p = GridPatterns::build(t.w, t.h);
        EXPECT_EQ(p.step, t.step) << t.w << "x" << t.h;
        EXPECT_EQ(p.fineStep, t.fineStep) << t.w << "x" << t.h;
        EXPECT_EQ(p.grid.size(), t.gridLines) << t.w << "x" << t.h;
        EXPECT_EQ(p.fineGrid.size(), t.fineLines) << t.w << "x" << t.h;
    }
}

// ---- a window over the fake source --------------------------------------------------

class PictureWindowTools : public ::testing::Test {
protected:
    void SetUp() override {
        PublishedSettings::cleared();
        // Every frame is taken, and the pixmap is built on the GUI thread so
        // each step shows at once.
        setting("_conf/GUI.PictureWindow.MinimumFramePeriod", 0);
        setting("_debug/PictureWindow.ThreadPriorityPixmap", 7);
        // The status texts follow every picture, unless a test says otherwise.
        PictureWindow::frameTextsPeriodMs() = 0;
        model.directListeners = 0;
        model.state = 0;
    }
    void TearDown() override {
        PictureWindow::frameTextsPeriodMs() = defaultFrameTextsPeriod;
        PictureFileDialogs::saveFileName() = savedSave;
        PictureFileDialogs::openFileName() = savedOpen;
        PictureFileDialogs::warning() = savedWarning;
        VNVideoRecorder::saveFileDialog() = savedRecorder;
    }
    // The recorder's dialog chooses `file` with `filter`.
    void recordTo(const QString& file, const char* filter) {
        VNVideoRecorder::saveFileDialog() = [file, filter](QWidget*, const QString&, const QString&, const QString&,
                                                           QString* selected) {
            *selected = QLatin1String(filter);
            return file;
        };
    }
    static QByteArray readFile(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void setting(const char* key, const QVariant& value) {
        PublishedSettings::instance().internal.setValue(QLatin1String(key), value);
    }
    // 8-bit mono W x H.
    void mono8(int w, int h) {
        model.pixelCode = FakePictureModel::code(1, 0, 1);
        model.grabber = {{"Width", w}, {"Height", h}};
    }
    void mono16(int w, int h) {
        model.pixelCode = FakePictureModel::code(1, 0, 5);
        model.grabber = {{"Width", w}, {"Height", h}, {"ColorChannelValueMax", 65535}};
    }
    PictureWindow& open() {
        sub = std::make_unique<PictureMdiSubWindow>();
        window = new PictureWindow(model, sub.get(), true);
        sub->setWidget(window);
        EXPECT_TRUE(window->initialized);
        return *window;
    }
    // Hands a frame in as the model's copy and waits until it is shown.
    void show(const std::vector<uint8_t>& frame) {
        frameBytes = frame;
        model.frameCopy = frameBytes.data();
        window->on_newPictureFrame();
        model.frameCopy = nullptr;
    }
    static uint8_t grey(const QImage& image, int x, int y) { return uint8_t(qRed(image.pixel(x, y))); }
    QAction* menuEntry(const char* button, const char* text) {
        auto* b = window->findChild<QToolButton*>(QLatin1String(button));
        if (!b) return nullptr;
        for (QAction* a : b->menu()->actions())
            if (a->text() == QLatin1String(text)) return a;
        return nullptr;
    }

    FakePictureModel model;
    std::unique_ptr<PictureMdiSubWindow> sub;
    PictureWindow* window = nullptr;
    std::vector<uint8_t> frameBytes;
    PictureFileDialogs::FileName savedSave = PictureFileDialogs::saveFileName();
    PictureFileDialogs::FileName savedOpen = PictureFileDialogs::openFileName();
    PictureFileDialogs::Warning savedWarning = PictureFileDialogs::warning();
    VNVideoRecorder::SaveFileDialog savedRecorder = VNVideoRecorder::saveFileDialog();
    const int defaultFrameTextsPeriod = PictureWindow::frameTextsPeriodMs();
};

TEST_F(PictureWindowTools, ToolBarsHoldTheirActionsAndTools) {
    mono8(16, 8);
    PictureWindow& w = open();
    Ui_PictureWindow& ui = *w.form();
    const QList<QAction*> picture = ui.pictureToolBar->actions();
    const QList<QAction*> expectedOrder = {ui.actionActionRecordStream, ui.actionZoomIn, ui.actionZoomOut,
                                           ui.actionZoomReset, ui.actionZoomFit, ui.actionSoft_Mouse,
                                           ui.actionHex, ui.actionReplayMode, ui.actionHistogram};
    int last = -1;
    for (QAction* a : expectedOrder) {
        const int at = picture.indexOf(a);
        EXPECT_GT(at, last) << a->objectName().toStdString();
        last = at;
    }
    for (const char* name : {"gridButton", "darkFieldButton", "flatFieldButton"})
        EXPECT_NE(w.findChild<QToolButton*>(QLatin1String(name)), nullptr) << name;
    EXPECT_TRUE(ui.replayToolBar->isHidden());
    EXPECT_EQ(ui.replayToolBar->actions().indexOf(ui.actionPlay), 0);
    EXPECT_EQ(w.spanWidget()->parentWidget(), ui.pictureToolBar2);
    EXPECT_FALSE(ui.actionActionRecordStream->isVisible());  // recording is off by default
    EXPECT_FALSE(ui.actionSoft_Mouse->isVisible());
    EXPECT_EQ(ui.actionZoomFit->toolTip(), "Fit to window");
    EXPECT_FALSE(ui.actionZoomIn->icon().isNull());
    EXPECT_EQ(w.frameRateLabel()->text(), "Frame rate: 0");
}

// A screen reader names each button of the tool bars by a word a user
// reads, never by the action's object name.
TEST_F(PictureWindowTools, EveryToolButtonHasAReadableName) {
    mono8(16, 8);
    PictureWindow& w = open();
    Ui_PictureWindow& ui = *w.form();
    ui.actionActionRecordStream->setVisible(true);
    const QList<QToolButton*> buttons = w.findChildren<QToolButton*>();
    ASSERT_GT(buttons.size(), 5);
    QStringList unreadable;
    for (QToolButton* button : buttons) {
        if (qobject_cast<QToolBar*>(button->parentWidget()) == nullptr || button->defaultAction() == nullptr) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.isEmpty() || name.startsWith(QLatin1String("action")))
            unreadable << button->defaultAction()->objectName() + QLatin1Char('=') + name;
    }
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1String(", ")).toStdString();
    QAccessibleInterface* record =
        QAccessible::queryAccessibleInterface(ui.pictureToolBar->widgetForAction(ui.actionActionRecordStream));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text(QAccessible::Name).toStdString(), "Record");
}

TEST_F(PictureWindowTools, ZoomActionsScaleTheView) {
    mono8(400, 200);
    PictureWindow& w = open();
    show(std::vector<uint8_t>(400 * 200, 0x40));
    ASSERT_FALSE(w.shownImage().isNull());
    QGraphicsView* view = w.form()->graphicsView;
    w.form()->actionZoomIn->trigger();
    EXPECT_DOUBLE_EQ(view->transform().m11(), 1.15);
    w.form()->actionZoomOut->trigger();
    EXPECT_NEAR(view->transform().m11(), 1.0, 1e-12);
    w.form()->actionZoomIn->trigger();
    w.form()->actionZoomReset->trigger();
    EXPECT_TRUE(view->transform().isIdentity());
    w.form()->actionZoomFit->trigger();
    // The whole picture in the viewport, the aspect ratio kept.
    const QRect viewport = view->viewport()->rect();
    EXPECT_DOUBLE_EQ(view->transform().m11(), std::min(viewport.width() / 400.0, viewport.height() / 200.0));
    EXPECT_DOUBLE_EQ(view->transform().m22(), view->transform().m11());
}

TEST_F(PictureWindowTools, ReplayShowsTheOldestKeptFrameFirst) {
    mono8(4, 2);
    for (int i = 0; i < 32; ++i) model.buffers.emplace_back(8, uint8_t(i * 8));
    model.frameCounter = 100;
    model.frameIndex = 3;
    PictureWindow& w = open();
    Ui_PictureWindow& ui = *w.form();
    ui.actionReplayMode->trigger();
    EXPECT_TRUE(w.IsReplayMode());
    EXPECT_FALSE(ui.replayToolBar->isHidden());
    auto* slider = w.findChild<QSlider*>(QStringLiteral("replaySlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 31);
    ui.actionJump_to_first->trigger();  // position 0: buffer 4
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 4 * 8);
    EXPECT_EQ(w.frameNumberLabel()->text(), "Frame: 4");
    ui.actionPrevFrame->trigger();  // wraps to the last position: buffer 3
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 3 * 8);
    ui.actionNextFrame->trigger();  // and back to the first
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 4 * 8);
    ui.actionNextFrame->trigger();
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 5 * 8);
    // Live frames wait while replay mode is on.
    show(std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 5 * 8);
    ui.actionReplayMode->trigger();
    EXPECT_FALSE(w.IsReplayMode());
    EXPECT_TRUE(ui.replayToolBar->isHidden());
}

TEST_F(PictureWindowTools, ReplayWithNothingReceivedShowsNothing) {
    mono8(4, 2);
    model.buffers.assign(8, std::vector<uint8_t>(8, 0x11));
    model.frameCounter = 0;
    PictureWindow& w = open();
    Ui_PictureWindow& ui = *w.form();
    ui.actionReplayMode->trigger();
    ui.actionNextFrame->trigger();
    ui.actionPrevFrame->trigger();
    ui.actionJump_to_last->trigger();
    ui.actionPlay->trigger();
    EXPECT_TRUE(w.shownImage().isNull());
    ui.actionStop->trigger();
    ui.actionReplayMode->trigger();
    EXPECT_FALSE(w.IsReplayMode());
}

TEST_F(PictureWindowTools, DarkFieldFromTheBuffersAndItsFloorOnlyFalls) {
    mono8(3, 1);
    model.buffers = {{8, 12, 14}, {12, 12, 16}};  // means 10, 12, 15
    PictureWindow& w = open();
    QAction* calibrate = menuEntry("darkFieldButton", "Calibrate dark field");
    ASSERT_NE(calibrate, nullptr);
    calibrate->trigger();
    ASSERT_NE(w.darkField(), nullptr);
    EXPECT_EQ(std::vector<double>(w.darkField(), w.darkField() + 3), (std::vector<double>{0, 2, 5}));
    model.buffers = {{20, 25, 30}};
    calibrate->trigger();
    EXPECT_EQ(std::vector<double>(w.darkField(), w.darkField() + 3), (std::vector<double>{10, 15, 20}));
    // The menu entry and the tool bar switch agree.
    w.form()->actionEnable_DSNU->trigger();
    EXPECT_TRUE(w.form()->actionDSNU->isChecked());
    w.form()->actionDSNU->trigger();
    EXPECT_FALSE(w.form()->actionEnable_DSNU->isChecked());
    // A stream without buffers calibrates nothing and keeps the field.
    model.buffers.clear();
    calibrate->trigger();
    EXPECT_EQ(w.darkField()[2], 20);
}

TEST_F(PictureWindowTools, FlatFieldGainsAndTheCorrectedFrame) {
    mono16(2, 1);
    auto frame16 = [](uint16_t a, uint16_t b) {
        std::vector<uint8_t> f(4);
        std::memcpy(f.data(), &a, 2);
        std::memcpy(f.data() + 2, &b, 2);
        return f;
    };
    PictureWindow& w = open();
    menuEntry("flatFieldButton", "Calibrate flat field")->trigger();
    EXPECT_EQ(w.flatField(), nullptr);  // no dark field yet
    model.buffers = {frame16(5, 5)};
    menuEntry("darkFieldButton", "Calibrate dark field")->trigger();
    model.buffers = {frame16(1000, 2000)};
    menuEntry("flatFieldButton", "Calibrate flat field")->trigger();
    ASSERT_NE(w.flatField(), nullptr);
    EXPECT_EQ(w.flatField()[0], 8192);  // 2.0 x 4096
    EXPECT_EQ(w.flatField()[1], 4096);
    w.form()->actionPRNU->trigger();
    show(frame16(1000, 2000));
    w.on_graphicsViewMouseMoved(QPoint(0, 0));
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>0:0 [07D0 ]</p>");  // 1000 x 2 = 0x7D0
    // A gain that would pass the largest sample saturates.
    show(frame16(40000, 2000));
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>0:0 [FFFF ]</p>");
}

TEST_F(PictureWindowTools, SavedRawFileIsTheFrame) {
    mono16(8, 2);
    PictureWindow& w = open();
    QTemporaryDir folder;
    PictureFileDialogs::saveFileName() = [&](QWidget*, const QString& caption, const QString&, QString*,
                                             QFileDialog::Options) {
        EXPECT_EQ(caption, "Save Raw File");
        return folder.filePath("frame");
    };
    std::vector<uint8_t> frame(8 * 2 * 2);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 13 + 1);
    show(frame);
    w.SaveRawFile();
    QFile file(folder.filePath("frame.raw"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size())));
}

TEST_F(PictureWindowTools, SavedPicturesTakeTheirFiltersExtension) {
    mono16(4, 2);
    PictureWindow& w = open();
    QTemporaryDir folder;
    QString chosenFilter;
    PictureFileDialogs::saveFileName() = [&](QWidget*, const QString& caption, const QString&, QString* selected,
                                             QFileDialog::Options) {
        EXPECT_EQ(caption, "Save Image");
        *selected = chosenFilter;
        return folder.filePath("shot");
    };
    chosenFilter = "Portable Network Graphics (*.png)";
    w.SavePicture();  // nothing shown yet: the next picture is saved
    EXPECT_FALSE(QFile::exists(folder.filePath("shot.png")));
    std::vector<uint8_t> frame(4 * 2 * 2);
    for (size_t i = 0; i < frame.size(); i += 2) frame[i + 1] = 0x80;  // 0x8000: grey 127
    show(frame);
    const QImage png(folder.filePath("shot.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(4, 2));
    EXPECT_EQ(qGray(png.pixel(3, 1)), 0x8000 * 255 / 65535);
    // A TIF keeps the source's 16 bits.
    chosenFilter = "Tagged Image File Format, LSB (*.tif)";
    w.SavePicture();
    EXPECT_GT(QFile(folder.filePath("shot.tif")).size(), 4 * 2 * 2);
    chosenFilter = "Raw (*.raw)";
    w.SavePicture();  // refused: no picture type
    EXPECT_FALSE(QFile::exists(folder.filePath("shot.raw")));
}

TEST_F(PictureWindowTools, HexModeShowsTheBytesAndKeepsThePlace) {
    mono16(640, 4);
    PictureWindow& w = open();
    EXPECT_EQ(w.pointFromByteOffset(2563), QPoint(1, 2));
    EXPECT_EQ(w.byteOffsetFromPoint(QPoint(1, 2)), 2562);
    show(std::vector<uint8_t>(640 * 4 * 2, 0xAB));
    w.form()->actionHex->trigger();
    EXPECT_FALSE(w.form()->hexEdit->isHidden());
    EXPECT_TRUE(w.form()->graphicsView->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(w.form()->hexEdit->data().size(), 640 * 4 * 2, 5000);
    w.form()->actionHex->trigger();
    EXPECT_TRUE(w.form()->hexEdit->isHidden());
    EXPECT_FALSE(w.form()->graphicsView->isHidden());
}

TEST_F(PictureWindowTools, SecondHexViewTakesEachFrameInPlace) {
    setting("_beta/PictureWindow.HexRepresentation", 1);
    setting("_conf/GUI.PictureWindow.MinimumFramePeriodHex", 0);
    mono8(4, 2);
    PictureWindow& w = open();
    show(std::vector<uint8_t>(8, 0x11));
    w.form()->actionHex->trigger();
    EXPECT_FALSE(w.form()->frameQuill->isHidden());
    EXPECT_TRUE(w.form()->hexEdit->isHidden());
    QHexDocument* document = w.form()->frameQuill->document();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->data(), QByteArray(8, 0x11));
    show(std::vector<uint8_t>(8, 0x22));  // the same document, new bytes
    EXPECT_EQ(w.form()->frameQuill->document(), document);
    EXPECT_EQ(document->data(), QByteArray(8, 0x22));
    EXPECT_EQ(w.form()->frameQuill->data(), QByteArray(8, 0x22));
    // The hex view's address moves the probe.
    w.on_hexEditMouseAddressChanged(5);
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>1:1 [22 ]</p>");
}

TEST_F(PictureWindowTools, GridActionsRaiseOnePatternGroup) {
    mono8(100, 60);
    PictureWindow& w = open();
    show(std::vector<uint8_t>(100 * 60, 0));
    auto raised = [&] {
        int n = 0;
        for (QGraphicsItem* item : w.form()->graphicsView->scene()->items())
            if (auto* line = dynamic_cast<QGraphicsLineItem*>(item))
                if (line->zValue() == 2.0 && line->isVisible()) ++n;
        return n;
    };
    auto* button = w.findChild<QToolButton*>(QStringLiteral("gridButton"));
    QAction* fine = button->menu()->actions().at(3);
    ASSERT_EQ(fine->text(), "Fine grid lines");
    fine->trigger();
    EXPECT_TRUE(w.form()->actionGrid->isChecked());
    EXPECT_EQ(raised(), GridPatterns::build(100, 60).fineGrid.size());
    button->menu()->actions().at(1)->trigger();  // "Center cross ( + )"
    EXPECT_EQ(raised(), 2);
    w.form()->actionGrid->trigger();  // off
    EXPECT_EQ(raised(), 0);
}

TEST_F(PictureWindowTools, HistogramWindowFollowsItsAction) {
    mono8(4, 2);
    PictureWindow& w = open();
    sub->show();
    ASSERT_NE(w.histogramDialog(), nullptr);
    EXPECT_FALSE(w.histogramDialog()->isVisible());
    w.form()->actionHistogram->trigger();
    EXPECT_TRUE(w.histogramDialog()->isVisible());
    EXPECT_EQ(PublishedSettings::instance().internal.value("_conf/GUI.PictureWindow.Histogram.Show").toInt(), 1);
    show(std::vector<uint8_t>{1, 1, 1, 7, 7, 9, 9, 9});
    UsagePlot* plot = w.histogramDialog()->histogramWidget()->plots()[0];
    QTRY_COMPARE_WITH_TIMEOUT(plot->values().value(1), 3.0, 5000);
    EXPECT_EQ(plot->values().value(7), 2);
    w.histogramDialog()->reject();
    EXPECT_FALSE(w.form()->actionHistogram->isChecked());
    EXPECT_FALSE(w.histogramDialog()->isVisible());
    EXPECT_EQ(PublishedSettings::instance().internal.value("_conf/GUI.PictureWindow.Histogram.Show").toInt(), 0);
}

TEST_F(PictureWindowTools, SpanWindowConvertsTheFrameAndIsWrittenToTheSource) {
    mono16(2, 1);
    PictureWindow& w = open();
    EXPECT_EQ(w.spanWidget()->upperValue(), 65535);
    std::vector<uint8_t> frame(4);
    const uint16_t a = 1000, b = 3000;
    std::memcpy(frame.data(), &a, 2);
    std::memcpy(frame.data() + 2, &b, 2);
    show(frame);
    EXPECT_EQ(grey(w.shownImage(), 1, 0), 3000 * 255 / 65535);
    // A narrower window re-renders the stopped source's frame at once.
    w.spanWidget()->setSpan(1000, 3000);
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 0);
    EXPECT_EQ(grey(w.shownImage(), 1, 0), 255);
    EXPECT_EQ(model.grabber["ColorChannelValueMin"].toInt(), 1000);
    EXPECT_EQ(model.grabber["ColorChannelValueMax"].toInt(), 3000);
    // Lower equal to upper: a flat picture, no division by zero.
    w.spanWidget()->setSpan(2000, 2000);
    EXPECT_EQ(grey(w.shownImage(), 1, 0), 0);
}

TEST_F(PictureWindowTools, SoftMouseMovesTheProbe) {
    setting("_alpha/GUI.PictureWindow.SoftMouse..Default", true);
    mono8(4, 2);
    PictureWindow& w = open();
    ASSERT_TRUE(w.form()->actionSoft_Mouse->isChecked());
    show(std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 0x7E});
    auto* x = w.findChild<QSlider*>(QStringLiteral("horizontalSliderSoftMouseX"));
    auto* y = w.findChild<QSlider*>(QStringLiteral("verticalSliderSoftMouseY"));
    x->setValue(3);
    y->setValue(1);
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>3:1 [7E ]</p>");
    w.on_graphicsViewMouseMoved(QPoint(0, 0));  // the real mouse is ignored
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>3:1 [7E ]</p>");
    w.form()->actionSoft_Mouse->trigger();  // off: the mouse probes again
    w.on_graphicsViewMouseMoved(QPoint(1, 0));
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>1:0 [01 ]</p>");
    EXPECT_FALSE(PublishedSettings::instance().internal.value("_conf/GUI.PictureWindow.SoftMouse.On").toBool());
}

TEST_F(PictureWindowTools, ReplayBufferIsRecordedInReplayOrder) {
    mono8(4, 2);
    for (int i = 0; i < 12; ++i) model.buffers.emplace_back(8, uint8_t(i + 1));
    model.frameCounter = 30;  // wrapped: the oldest kept frame is in buffer 6
    model.frameIndex = 5;
    PictureWindow& w = open();
    QTemporaryDir folder;
    recordTo(folder.filePath("replay.raw"), "Single RAW file (*.raw)");
    w.SaveVideoBuffer();
    QByteArray expected;
    for (int i = 0; i < 12; ++i) expected += QByteArray(8, char((i + 6) % 12 + 1));
    EXPECT_EQ(readFile(folder.filePath("replay.raw")), expected);
    EXPECT_FALSE(w.IsReplayMode());  // live frames are taken again
}

TEST_F(PictureWindowTools, RecordActionRecordsTheLiveFramesInsteadOfShowingThem) {
    setting("_alpha/GUI.PictureWindow.RecordingEnabled", true);
    mono8(4, 2);
    PictureWindow& w = open();
    QAction* record = w.form()->actionActionRecordStream;
    EXPECT_TRUE(record->isVisible());
    QTemporaryDir folder;
    recordTo(QString(), "Single RAW file (*.raw)");  // cancelled: nothing starts
    record->trigger();
    EXPECT_FALSE(record->isChecked());
    recordTo(folder.filePath("live.raw"), "Single RAW file (*.raw)");
    record->trigger();
    ASSERT_TRUE(record->isChecked());
    show(std::vector<uint8_t>(8, 0x21));
    show(std::vector<uint8_t>(8, 0x42));
    EXPECT_TRUE(w.shownImage().isNull());  // recorded, not shown
    record->trigger();
    EXPECT_EQ(readFile(folder.filePath("live.raw")), QByteArray(8, 0x21) + QByteArray(8, 0x42));
    show(std::vector<uint8_t>(8, 0x63));
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 0x63);
}

TEST_F(PictureWindowTools, AutoReplayCyclePlaysOncePassAndLeavesReplayMode) {
    mono8(4, 2);
    for (int i = 0; i < 3; ++i) model.buffers.emplace_back(8, uint8_t(i));
    model.frameCounter = 3;
    PictureWindow& w = open();
    QAction* acquisition = new QAction(QStringLiteral("Start"), &w);
    acquisition->setProperty("IsAcquisitionAction", true);
    w.AddToolbarAction(acquisition);
    QSignalSpy finished(&w, &PictureWindow::autoReplayFinished);
    w.AutoReplayBuffer();
    EXPECT_TRUE(w.IsReplayMode());
    EXPECT_FALSE(acquisition->isVisible());  // no acquisition while replaying
    EXPECT_FALSE(w.form()->actionReplayMode->isEnabled());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(w.IsReplayMode());
    EXPECT_TRUE(acquisition->isVisible());
    EXPECT_TRUE(w.form()->actionReplayMode->isEnabled());
    EXPECT_FALSE(w.shownImage().isNull());
}

TEST_F(PictureWindowTools, DarkFieldFileRoundTrip) {
    mono8(3, 1);
    model.buffers = {{8, 12, 14}, {12, 12, 16}};
    QTemporaryDir folder;
    const QString file = folder.filePath("dark.tif");
    PictureFileDialogs::saveFileName() = [&](QWidget*, const QString& caption, const QString& filter, QString*,
                                             QFileDialog::Options) {
        EXPECT_EQ(caption, "Save Parameters definition");
        EXPECT_EQ(filter, "Parameters definition (*.tif)");
        return file;
    };
    PictureFileDialogs::openFileName() = [&](QWidget*, const QString&, const QString&, QString*,
                                             QFileDialog::Options) { return file; };
    PictureWindow& first = open();
    menuEntry("darkFieldButton", "Save dark field calibration")->trigger();
    EXPECT_FALSE(QFile::exists(file));  // nothing calibrated yet
    menuEntry("darkFieldButton", "Calibrate dark field")->trigger();
    menuEntry("darkFieldButton", "Save dark field calibration")->trigger();
    const QByteArray saved = readFile(file);
    ASSERT_FALSE(saved.isEmpty());
    (void)first;

    PictureWindow& second = open();  // a fresh window loads it
    EXPECT_EQ(second.darkField(), nullptr);
    menuEntry("darkFieldButton", "Load dark field calibration")->trigger();
    ASSERT_NE(second.darkField(), nullptr);
    EXPECT_EQ(std::vector<double>(second.darkField(), second.darkField() + 3), (std::vector<double>{0, 2, 5}));
    QFile::remove(file);
    menuEntry("darkFieldButton", "Save dark field calibration")->trigger();
    EXPECT_EQ(readFile(file), saved);
}

// Every file a picture window saves by the user's name, against a FIFO, a
// symlink and a folder planted there: each refused with its reason shown,
// nothing hangs, and what was planted (and a link's target) stays as it was.
TEST_F(PictureWindowTools, SaversRefuseANameThatIsNoRegularFile) {
    mono8(4, 2);
    model.buffers = {std::vector<uint8_t>(8, 3), std::vector<uint8_t>(8, 5)};
    QTemporaryDir folder;
    QString chosen, chosenFilter, shown;
    PictureFileDialogs::saveFileName() = [&](QWidget*, const QString&, const QString&, QString* selected,
                                             QFileDialog::Options) {
        if (selected) *selected = chosenFilter;
        return chosen;
    };
    PictureFileDialogs::warning() = [&](const QString&, const QString& text) { shown += text + "\n"; };
    const struct {
        const char* saver;
        const char* file;
        const char* filter;
        std::function<void(PictureWindow&)> save;
    } savers[] = {
        {"raw frame", "frame.raw", "", [](PictureWindow& w) { w.SaveRawFile(); }},
        {"hex text table", "frame.txt", "",
         [](PictureWindow& w) {
             const uint16_t values[4] = {1, 2, 3, 4};
             w.DoSaveTXTNumbers(values, sizeof values);
         }},
        {"PNG picture", "shot.png", "Portable Network Graphics (*.png)", [](PictureWindow& w) { w.SavePicture(); }},
        {"TIF picture", "shot.tif", "Tagged Image File Format, LSB (*.tif)", [](PictureWindow& w) { w.SavePicture(); }},
        {"field correction", "dark.tif", "",
         [this](PictureWindow&) { menuEntry("darkFieldButton", "Save dark field calibration")->trigger(); }},
    };
    PictureWindow& w = open();
    show(std::vector<uint8_t>(8, 0x40));
    menuEntry("darkFieldButton", "Calibrate dark field")->trigger();
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    for (const auto& saver : savers)
        for (const VNTest::PlantedName::Kind kind : VNTest::PlantedName::kKinds) {
            const std::string what = std::string(saver.saver) + " to a " + VNTest::PlantedName::name(kind);
            chosen = folder.filePath(saver.file);
            chosenFilter = saver.filter;
            VNTest::PlantedName planted(kind, chosen.toStdString());
            ASSERT_TRUE(planted.planted()) << what;
            QString messages;
            shown.clear();
            stream->setString(&messages, QIODevice::WriteOnly);
            saver.save(w);
            stream->setDevice(previous);
            EXPECT_TRUE((messages + shown).contains("Cannot write '" + chosen + "': not a regular file"))
                << what << ": " << (messages + shown).toStdString();
            EXPECT_TRUE(planted.unchanged()) << what;
        }
}

// Raw frames of a 12-bit window to AVI: refused before the recording
// starts, with the reason in a system message, and the live frames are
// shown on as before.
TEST_F(PictureWindowTools, RawAviOfATwelveBitWindowIsRefusedBeforeItStarts) {
    setting("_alpha/GUI.PictureWindow.RecordingEnabled", true);
    setting("_beta/VideoRecorder.AviRecordRenderedImage", false);
    model.pixelCode = FakePictureModel::code(1, 0, 3);
    model.grabber = {{"Width", 4}, {"Height", 2}, {"ColorChannelValueMax", 4095}};
    PictureWindow& w = open();
    QTemporaryDir folder;
    recordTo(folder.filePath("clip.avi"), "AVI (*.avi)");
    QString messages;
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    stream->setString(&messages, QIODevice::WriteOnly);
    QAction* record = w.form()->actionActionRecordStream;
    record->trigger();
    stream->setDevice(previous);
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(messages.contains("AVI records raw frames of 8 bits only")) << messages.toStdString();
    std::vector<uint8_t> frame(16);
    for (size_t i = 0; i < frame.size(); i += 2) frame[i] = 0x00, frame[i + 1] = 0x08;  // 0x800 of 0xFFF
    EXPECT_NO_THROW(show(frame));
    ASSERT_FALSE(w.shownImage().isNull());
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 127);
}

// Both routes that start a recording (the Record button, the main window's
// save of the video buffer) refuse a codec the video writer refuses before
// anything is recorded, with the reason in the messages and the Record
// button released, for the default AVI of rendered pictures too; the live
// frames are shown on.
TEST_F(PictureWindowTools, EveryRecordRouteRefusesACodecTheWriterRefuses) {
    setting("_alpha/GUI.PictureWindow.RecordingEnabled", true);
    mono8(64, 48);
    for (int i = 0; i < 3; ++i) model.buffers.emplace_back(64 * 48, uint8_t(i + 1));
    model.frameCounter = 3;
    model.frameIndex = 2;
    PictureWindow& w = open();
    QAction* record = w.form()->actionActionRecordStream;
    const struct {
        const char* codec;
        const char* reason;
    } codecs[] = {{"ABC", "Invalid codec name in settings"}, {"ZZZZ", "Couldn't initialize video writer"}};
    const struct {
        const char* route;
        std::function<void()> start;
    } routes[] = {
        {"Record button", [record] { record->trigger(); }},
        {"save video buffer", [&w] { w.SaveVideoBuffer(); }},
    };
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    for (const auto& codec : codecs)
        for (const auto& route : routes) {
            SCOPED_TRACE(testing::Message() << route.route << " with codec " << codec.codec);
            setting("_conf/VideoRecorder.Codec", codec.codec);
            QTemporaryDir folder;
            recordTo(folder.filePath("clip.avi"), "AVI (*.avi)");
            QString messages;
            stream->setString(&messages, QIODevice::WriteOnly);
            route.start();
            stream->setDevice(previous);
            EXPECT_FALSE(record->isChecked());
            EXPECT_TRUE(messages.contains(codec.reason)) << messages.toStdString();
            EXPECT_FALSE(messages.contains("Video writer initialized")) << messages.toStdString();
            EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            show(std::vector<uint8_t>(64 * 48, 0x37));
            ASSERT_FALSE(w.shownImage().isNull());
            EXPECT_EQ(grey(w.shownImage(), 0, 0), 0x37) << "the live frames are shown";
        }
}

// The disk fills up while a recording runs, by either route, as raw frames
// to one RAW file and as the default AVI of rendered pictures: the first
// write that fails ends the recording, the reason is in the messages, the
// Record button is released, the RAW file keeps the whole frames written
// before (the cut one is gone), the AVI video is kept and said to be
// incomplete, and the live frames are shown again.
TEST_F(PictureWindowTools, EveryRecordRouteEndsAtTheFirstWriteAFullDiskRefuses) {
    setting("_alpha/GUI.PictureWindow.RecordingEnabled", true);
    const int width = 256, height = 192, bytes = width * height;
    mono8(width, height);
    std::vector<std::vector<uint8_t>> frames(6, std::vector<uint8_t>(size_t(bytes)));
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t k = 0; k < frames[i].size(); ++k) frames[i][k] = uint8_t(k * 3 + i * 37);
    model.buffers = frames;
    model.frameCounter = frames.size();
    model.frameIndex = uint32_t(frames.size() - 1);
    PictureWindow& w = open();
    QAction* record = w.form()->actionActionRecordStream;
    const struct {
        const char* route;
        bool live;
        bool streamThread;  // live frames delivered on a thread of their own
        const char* filter;
        const char* file;
    } cases[] = {
        {"Record button", true, false, "Single RAW file (*.raw)", "clip.raw"},
        {"Record button", true, false, "AVI (*.avi)", "clip.avi"},
        {"Record button, frames from a stream thread", true, true, "Single RAW file (*.raw)", "clip.raw"},
        {"save video buffer", false, false, "Single RAW file (*.raw)", "clip.raw"},
        {"save video buffer", false, false, "AVI (*.avi)", "clip.avi"},
    };
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.route << ", " << c.filter);
        const bool raw = QByteArray(c.file).endsWith(".raw");
        QTemporaryDir folder;
        recordTo(folder.filePath(c.file), c.filter);
        QString messages;
        stream->setString(&messages, QIODevice::WriteOnly);
        if (c.live) {
            // A stream thread hands the frame over itself, and the window
            // records it there.
            auto deliver = [&](size_t i) {
                if (!c.streamThread) return show(frames[i]);
                std::thread streamThread([&] { w.on_newPictureBuffer(frames[i].data()); });
                streamThread.join();
            };
            record->trigger();
            ASSERT_TRUE(record->isChecked());
            deliver(0);
            deliver(1);
            qint64 onDisk = 0;
            for (const QFileInfo& f : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden))
                onDisk = std::max(onDisk, f.size());
            {
                FileSizeLimit full(uint64_t(raw ? 2 * bytes + bytes / 2 : onDisk + bytes / 2));
                ASSERT_TRUE(full.active());
                for (size_t i = 2; i < frames.size() && record->isChecked(); ++i) deliver(i);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return !record->isChecked(); }, 5000)) << "the Record button is released";
            EXPECT_TRUE(QTest::qWaitFor([&] { return messages.contains("The recording ended"); }, 5000));
        } else {
            FileSizeLimit full(uint64_t(raw ? 2 * bytes + bytes / 2 : 3 * bytes / 2));
            ASSERT_TRUE(full.active());
            w.SaveVideoBuffer();
            EXPECT_FALSE(record->isChecked());
        }
        stream->setDevice(previous);
        EXPECT_TRUE(messages.contains("File too large")) << messages.toStdString();
        EXPECT_TRUE(messages.contains("The recording ended")) << messages.toStdString();
        if (raw) {
            const QByteArray expected =
                QByteArray(reinterpret_cast<const char*>(frames[0].data()), bytes) +
                QByteArray(reinterpret_cast<const char*>(frames[1].data()), bytes);
            EXPECT_TRUE(readFile(folder.filePath(c.file)) == expected) << "the first two frames, whole";
        } else {
            EXPECT_TRUE(QFileInfo(folder.filePath(c.file)).size() > 0);
            EXPECT_TRUE(messages.contains("incomplete")) << messages.toStdString();
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList(c.file));
        show(std::vector<uint8_t>(size_t(bytes), 0x52));
        ASSERT_FALSE(w.shownImage().isNull());
        EXPECT_EQ(grey(w.shownImage(), 0, 0), 0x52) << "the live frames are shown again";
    }
}

// A live recording into one TIF file takes the frames of the replay buffer:
// the frame after them ends the recording, the file is written with them,
// the Record button is released and the messages say so, rather than the
// button staying pressed while every later frame is dropped unseen.
TEST_F(PictureWindowTools, ALiveSingleTifRecordingEndsWhenItsFileIsFull) {
    setting("_alpha/GUI.PictureWindow.RecordingEnabled", true);
    mono8(4, 2);
    for (int i = 0; i < 3; ++i) model.buffers.emplace_back(8, uint8_t(i + 1));
    model.frameCounter = 3;
    model.frameIndex = 2;
    PictureWindow& w = open();
    w.InitReplayData();  // three frames to replay
    QAction* record = w.form()->actionActionRecordStream;
    QTemporaryDir folder;
    recordTo(folder.filePath("stack.tif"), "Single TIF file, LSB (*.tif)");
    QString messages;
    QTextStream* stream = systemMessagesStream();
    QIODevice* previous = stream->device();
    stream->setString(&messages, QIODevice::WriteOnly);
    record->trigger();
    ASSERT_TRUE(record->isChecked());
    for (int i = 1; i <= 3; ++i) show(std::vector<uint8_t>(8, uint8_t(0x10 * i)));
    EXPECT_TRUE(record->isChecked()) << "three frames fit";
    show(std::vector<uint8_t>(8, 0x70));
    stream->setDevice(previous);
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(messages.contains("takes 3 frames, the frames of the replay buffer: the recording ended with them"))
        << messages.toStdString();
    QProcess info;
    info.start("tiffinfo", {folder.filePath("stack.tif")});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(info.readAllStandardOutput().contains("Image Width: 4 Image Length: 6"));
    show(std::vector<uint8_t>(8, 0x52));
    ASSERT_FALSE(w.shownImage().isNull());
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 0x52) << "the live frames are shown again";
}

// The first YUV frame of the process is dumped as RGB samples only when the
// debug setting arms it, into the log folder, created afresh: a link planted
// under the name is neither followed nor replaced.
TEST_F(PictureWindowTools, IntermediateDumpOnlyWhenArmedAndNeverThroughALink) {
    PictureFrameDumps::ResetIntermediateDump();
    const QDir logs(QString::fromStdString(ConstructLogFolderPath()));
    auto dumps = [&] { return logs.entryList({"intermediate_dump*.raw"}, QDir::Files | QDir::System, QDir::Name); };
    for (const QString& old : dumps()) QFile::remove(logs.filePath(old));
    model.pixelCode = FakePictureModel::code(6, 3, 1);  // YUV 4:4:4, 8 bits
    model.grabber = {{"Width", 2}, {"Height", 2}};
    const std::vector<uint8_t> first{81, 90, 240, 145, 54, 34, 41, 240, 110, 235, 128, 128};
    {
        open();  // not armed: the default
        show(first);
        EXPECT_TRUE(dumps().isEmpty());
        sub.reset();
    }
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    {
        QFile keep(target);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
    }
    ASSERT_TRUE(QFile::link(target, logs.filePath("intermediate_dump.raw")));
    setting("_debug/PictureWindow.DumpIntermediateFrame", true);
    PictureWindow& w = open();
    show(first);
    show(std::vector<uint8_t>(12, 16));  // later frames are not dumped
    EXPECT_EQ(dumps(), QStringList({"intermediate_dump.raw", "intermediate_dump_1.raw"}));
    EXPECT_EQ(readFile(target), QByteArray("keep"));
    std::vector<uint8_t> rgb(12);
    ASSERT_TRUE(FrameConversion::YuvToRgb(first.data(), first.size(), rgb.data(), rgb.size(), w.imageParameters(), 1));
    EXPECT_EQ(readFile(logs.filePath("intermediate_dump_1.raw")),
              QByteArray(reinterpret_cast<const char*>(rgb.data()), 12));
    for (const QString& made : dumps()) QFile::remove(logs.filePath(made));
    PictureFrameDumps::ResetIntermediateDump();
}

// A frame that feeds the histogram logs what its conversion and the
// histogram's listeners took.
TEST_F(PictureWindowTools, HistogramFramesLogTheirConversionTimes) {
    setting("_conf/GUI.Histogram.PictureWindow.UpdatePeriod", 0);
    Poco::Logger& logger = Poco::Logger::get("PictureWindow");
    Poco::AutoPtr<Poco::Channel> previous(logger.getChannel(), true);
    const int previousLevel = logger.getLevel();
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    VNTest::captureLogger("PictureWindow", Poco::Message::PRIO_DEBUG, capture);
    mono8(4, 2);
    PictureWindow& w = open();
    show(std::vector<uint8_t>(8, 3));  // histogram off: nothing timed
    w.form()->actionHistogram->trigger();
    show(std::vector<uint8_t>(8, 5));
    int conversions = 0, listeners = 0, geometry = 0;
    for (const std::string& text : capture->texts()) {
        conversions += text.find("[851]: VN_ConvertFrame() took: ") != std::string::npos;
        listeners += text.find("[859]: UpdateListeners() took: ") != std::string::npos;
        geometry += text.find("[2171]: image width: 4, height: 2") != std::string::npos;
    }
    logger.setChannel(previous);
    logger.setLevel(previousLevel);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(listeners, 1);
    // The image parameters read at the window's open log through its logger.
    EXPECT_GE(geometry, 1);
}

TEST_F(PictureWindowTools, HorizontalPatternCheckFollowsOneColumn) {
    mono8(4, 3);
    PictureWindow& w = open();
    std::vector<uint8_t> buffer{1, 2, 3, 4, 1, 9, 3, 4, 1, 2, 3, 5};
    const struct {
        int offset;
        bool same;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {8, true}, {11, true}, {12, false}, {-1, false}};
    for (const auto& c : cases) EXPECT_EQ(w.PerformHorizontalPatternCheck(buffer.data(), c.offset), c.same) << c.offset;
}

// The background pattern is painted around an opaque picture, not under
// it: the picture shows as it is, and the strips around it keep the dots on
// the viewport's background colour (the viewport leaves its background to
// the view once the picture is opaque).
TEST(GraphicsView, BackgroundPatternAroundTheOpaquePicture) {
    QGraphicsScene scene;
    QPixmap picture(40, 30);
    picture.fill(QColor(200, 100, 50));
    scene.addPixmap(picture);
    scene.setSceneRect(0, 0, 40, 30);
    GraphicsViewWindow view;
    view.setScene(&scene);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.resize(120, 100);
    view.SetOpaquePictureRect(QRectF(0, 0, 40, 30));
    view.show();
    const QImage shot = view.viewport()->grab().toImage();
    const QColor ground = view.viewport()->palette().color(view.viewport()->backgroundRole());
    int pictureDots = 0, besideDots = 0, belowDots = 0, stray = 0;
    const auto strip = [&](int x, int y, int& dots) {
        const QColor c = shot.pixelColor(x, y);
        if (qGray(c.rgb()) < 128)
            ++dots;
        else
            stray += c != ground;
    };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pictureDots += shot.pixelColor(x, y) != QColor(200, 100, 50);
    for (int y = 0; y < 30; ++y)
        for (int x = 50; x < 100; ++x) strip(x, y, besideDots);
    for (int y = 40; y < 90; ++y)
        for (int x = 0; x < 100; ++x) strip(x, y, belowDots);
    EXPECT_EQ(pictureDots, 0);
    EXPECT_GT(besideDots, 0);
    EXPECT_GT(belowDots, 0);
    EXPECT_EQ(stray, 0);  // neither left unpainted nor another colour
}

TEST(GraphicsView, ArrowKeysNudgeThePointerByOnePixel) {
    GraphicsViewWindow view;
    view.resize(200, 200);
    view.show();
    const struct {
        Qt::Key key;
        QPoint step;
    } cases[] = {{Qt::Key_Left, {-1, 0}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Up, {0, -1}},
                 {Qt::Key_Down, {0, 1}},  {Qt::Key_A, {0, 0}},     {Qt::Key_Return, {0, 0}}};
    for (const auto& c : cases) {
        QCursor::setPos(view.mapToGlobal(QPoint(100, 100)));
        const QPoint before = QCursor::pos();
        QTest::keyClick(&view, c.key);
        EXPECT_EQ(QCursor::pos(), before + c.step) << c.key;
    }
}

TEST_F(PictureWindowTools, StatusBarCountsAndClosingMarksTheSubWindow) {
    mono8(4, 2);
    PictureWindow& w = open();
    sub->setWindowTitle(QStringLiteral("Fake camera"));
    model.frameCounter = 7;
    model.frameIndex = 6;
    show(std::vector<uint8_t>(8, 1));
    EXPECT_EQ(w.frameRateLabel()->text(), "Frame rate: 25.00");
    EXPECT_EQ(w.frameNumberLabel()->text(), "Frame: 6");
    bool counted = false;
    for (QLabel* l : w.statusBar()->findChildren<QLabel*>()) counted |= l->text() == "Frames acquired: 7";
    EXPECT_TRUE(counted);
    w.close();
    EXPECT_TRUE(w.IsDisconnected());
    EXPECT_EQ(model.stops.load(), 1);
    EXPECT_EQ(sub->windowTitle(), "Fake camera - DISCONNECTED");
}

TEST_F(PictureWindowTools, StatusBarCountsForEveryCameraNumber) {
    // The camera's number does not matter; a source other than camera (0) or
    // grabber (1) leaves the counter and rate alone.
    const struct {
        int camera, source;
        const char* counter;
    } cases[] = {{0, 1, "Frames acquired: 7"}, {3, 1, "Frames acquired: 7"}, {2, 0, "Frames acquired: 7"},
                 {0, 4, "Frames acquired: 0"}};
    for (const auto& c : cases) {
        mono8(4, 2);
        model.sourceIndex = c.camera;
        model.parameterSource = c.source;
        model.frameCounter = 7;
        PictureWindow& w = open();
        show(std::vector<uint8_t>(8, 1));
        bool counted = false;
        for (QLabel* l : w.statusBar()->findChildren<QLabel*>()) counted |= l->text() == QLatin1String(c.counter);
        EXPECT_TRUE(counted) << c.camera << "/" << c.source;
        sub.reset();
    }
}

// Counts the paints and layout requests of the widgets it watches.
class RedrawCount : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int paints(QObject* o) const { return m_paints.value(o); }
    int layouts(QObject* o) const { return m_layouts.value(o); }
    void clear() {
        m_paints.clear();
        m_layouts.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints[watched];
        if (event->type() == QEvent::LayoutRequest) ++m_layouts[watched];
        return false;
    }

private:
    QHash<QObject*, int> m_paints;
    QHash<QObject*, int> m_layouts;
};

QLabel* statusLabelStartingWith(PictureWindow& w, const char* start) {
    for (QLabel* l : w.statusBar()->findChildren<QLabel*>())
        if (l->text().startsWith(QLatin1String(start))) return l;
    return nullptr;
}

TEST_F(PictureWindowTools, NewFrameRepaintsTheStatusTextsWithoutLayingOutTheWindow) {
    // New frames change the counter, the frame number and the probed value:
    // with the window's own refresh period their labels become current and
    // repaint, while the status bar, the window and the sub-window are
    // neither laid out nor painted again.
    PictureWindow::frameTextsPeriodMs() = defaultFrameTextsPeriod;
    mono8(1000, 4);
    PictureWindow& w = open();
    sub->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub.get()));
    // The window fits its sub-window to the picture: wide enough for every
    // status text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->width() >= 1000; }, 5000)) << sub->width();
    QLabel* counter = statusLabelStartingWith(w, "Frames acquired: ");
    ASSERT_NE(counter, nullptr);
    RedrawCount count;
    count.watch(counter);
    const auto frame = [&](int n) {
        model.frameCounter = static_cast<uint64_t>(n);
        model.frameIndex = static_cast<uint32_t>(n);
        // Probed values 0x10 to 0x19: digits only, like the counters.
        show(std::vector<uint8_t>(4000, static_cast<uint8_t>(0x10 + n % 10)));
        QCoreApplication::processEvents();
    };
    const auto current = [&](int n) {
        return counter->text() == QStringLiteral("Frames acquired: %1").arg(n) &&
               w.frameNumberLabel()->text() == QStringLiteral("Frame: %1").arg(n) &&
               w.pixelInfoLabel()->text() == QStringLiteral("<p align=right>0:0 [%1 ]</p>").arg(0x10 + n % 10, 0, 16);
    };
    w.on_graphicsViewMouseMoved(QPoint(0, 0));  // the probe on pixel 0:0
    // The first texts are wider than the empty ones: one layout.
    frame(10);
    frame(11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return current(11) && count.paints(counter) > 0; }, 5000));
    for (QWidget* widget : {static_cast<QWidget*>(w.statusBar()), static_cast<QWidget*>(&w),
                            static_cast<QWidget*>(sub.get())})
        count.watch(widget);
    count.clear();
    for (int n = 12; n < 40; ++n) frame(n);
    ASSERT_TRUE(QTest::qWaitFor([&] { return current(39) && count.paints(counter) > 0; }, 5000))
        << counter->text().toStdString() << " " << w.frameNumberLabel()->text().toStdString() << " "
        << w.pixelInfoLabel()->text().toStdString();
    const struct {
        QObject* widget;
        const char* name;
    } parents[] = {{w.statusBar(), "status bar"}, {&w, "picture window"}, {sub.get(), "sub-window"}};
    for (const auto& p : parents) {
        EXPECT_EQ(count.layouts(p.widget), 0) << p.name;
        EXPECT_EQ(count.paints(p.widget), 0) << p.name;
    }
}

TEST_F(PictureWindowTools, StatusTextsFollowThePicturesOncePerPeriod) {
    // The first picture shows its texts at once; pictures shown within the
    // period after that leave the labels alone (a refresh per picture cost
    // each frame more than drawing it), while the pictures themselves show.
    PictureWindow::frameTextsPeriodMs() = 3600 * 1000;
    mono8(4, 2);
    PictureWindow& w = open();
    w.on_graphicsViewMouseMoved(QPoint(0, 0));
    const auto frame = [&](int n) {
        model.frameCounter = static_cast<uint64_t>(n);
        model.frameIndex = static_cast<uint32_t>(n);
        show(std::vector<uint8_t>(8, static_cast<uint8_t>(n)));
        QCoreApplication::processEvents();
    };
    frame(1);
    QLabel* counter = statusLabelStartingWith(w, "Frames acquired: ");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), "Frames acquired: 1");
    EXPECT_EQ(w.frameNumberLabel()->text(), "Frame: 1");
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>0:0 [01 ]</p>");
    for (int n = 2; n <= 5; ++n) frame(n);
    EXPECT_EQ(grey(w.shownImage(), 0, 0), 5);
    EXPECT_EQ(counter->text(), "Frames acquired: 1");
    EXPECT_EQ(w.frameNumberLabel()->text(), "Frame: 1");
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>0:0 [01 ]</p>");
    // The pointer's own moves probe the picture shown at once.
    w.on_graphicsViewMouseMoved(QPoint(1, 0));
    EXPECT_EQ(w.pixelInfoLabel()->text(), "<p align=right>1:0 [05 ]</p>");
}

TEST_F(PictureWindowTools, StatusTextsShowWholeAndSqueezeWithTheWindow) {
    // A wider text widens its field in a wide window; a narrow window
    // squeezes the fields side by side, none over another.
    mono8(1000, 4);
    PictureWindow& w = open();
    sub->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub.get()));
    // The window fits its sub-window to the picture: wide enough for every
    // status text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->width() >= 1000; }, 5000)) << sub->width();
    model.frameCounter = 5;
    show(std::vector<uint8_t>(4000, 1));
    model.frameCounter = 123456789012ULL;
    show(std::vector<uint8_t>(4000, 2));
    QLabel* counter = statusLabelStartingWith(w, "Frames acquired: ");
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->text(), "Frames acquired: 123456789012");
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->width() >= counter->sizeHint().width(); }, 5000))
        << counter->width() << " < " << counter->sizeHint().width();

    const auto overlapping = [&] {
        QStringList pairs;
        const QList<QLabel*> labels = w.statusBar()->findChildren<QLabel*>();
        for (int i = 0; i < labels.size(); ++i) {
            if (!labels[i]->isVisible()) continue;
            const QRect a(labels[i]->mapTo(w.statusBar(), QPoint()), labels[i]->size());
            for (int j = i + 1; j < labels.size(); ++j) {
                const QRect b(labels[j]->mapTo(w.statusBar(), QPoint()), labels[j]->size());
                if (labels[j]->isVisible() && a.intersects(b)) pairs << labels[i]->text() + " / " + labels[j]->text();
            }
        }
        return pairs;
    };
    EXPECT_TRUE(overlapping().isEmpty()) << overlapping().join(", ").toStdString();
    sub->resize(160, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->width() < counter->sizeHint().width(); }, 5000));
    EXPECT_TRUE(overlapping().isEmpty()) << overlapping().join(", ").toStdString();
}

// At the sizes a picture window gets (tiled beside another, or fitted to a
// small picture) every status text shows whole: the fields wrap onto another
// line instead of clipping "Video format: 640:480" or the frame counter.
TEST_F(PictureWindowTools, StatusTextsShowWholeInANarrowWindow) {
    mono8(640, 480);
    PictureWindow& w = open();
    sub->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub.get()));
    model.frameCounter = 8;
    model.frameIndex = 8;
    show(std::vector<uint8_t>(640 * 480, 1));
    const auto clipped = [&] {
        QStringList texts;
        for (QLabel* l : w.statusBar()->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty() &&
                (l->width() < l->sizeHint().width() || l->height() < l->sizeHint().height() ||
                 !w.statusBar()->rect().contains(QRect(l->mapTo(w.statusBar(), QPoint()), l->size()))))
                texts << l->text();
        return texts;
    };
    for (int width : {420, 300, 640}) {
        SCOPED_TRACE(width);
        sub->resize(width, 400);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clipped().isEmpty(); }, 5000)) << clipped().join(", ").toStdString();
        ASSERT_NE(statusLabelStartingWith(w, "Video format: 640:480"), nullptr);
        ASSERT_NE(statusLabelStartingWith(w, "Frames acquired: 8"), nullptr);
    }
}

}  // namespace PictureWindowTools_test
