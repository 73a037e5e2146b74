#include "PictureWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionTitleBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "ConvertFrame.h"
#include "FrameConversion.h"
#include "FrameDumps.h"
#include "GraphicsViewWindow.h"
#include "GuiSettings.h"
#include "HistogramDialog.h"
#include "PictureMdiSubWindow.h"
#include "PictureWindowUi.h"
#include "PictureWindow_Pimpl.h"
#include "QHexEditQuill.h"
#include "QHexRenderer.h"
#include "SteadyStatusLabel.h"
#include "SystemMessage.h"
#include "VNSettings.h"
#include "VNSpanWidget.h"
#include "YUV2RGB.h"

namespace {

// The status bar's fields, in order, wrapped onto further lines where the
// window is narrower than their texts: a narrow (tiled) window shows every
// text whole instead of clipping them. The field a line cannot hold even
// alone gets the line's width. The height it needs follows its width; the
// fields' own sizes only change when their texts outgrow them, so new frames
// do not lay it out again.
class PictureStatusFlow : public QLayout {
public:
    explicit PictureStatusFlow(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(6);
    }
    ~PictureStatusFlow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return m_items.size(); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    // One line wide, as high as the last width asked for.
    QSize sizeHint() const override {
        int width = 0;
        for (QLayoutItem* item : m_items)
            if (!item->isEmpty()) width += item->sizeHint().width() + spacing();
        return QSize(width, m_height > 0 ? m_height : Arrange(QRect(0, 0, QWIDGETSIZE_MAX, 0), false));
    }
    QSize minimumSize() const override { return QSize(0, sizeHint().height()); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int height = Arrange(rect, true);
        if (height != m_height) {
            m_height = height;
            invalidate();
            if (QWidget* fields = parentWidget()) fields->updateGeometry();
        }
    }

private:
    // Places the fields (when `apply`) and returns the height they take.
    int Arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem* item : m_items) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            if (x > rect.x() && x + size.width() > rect.x() + rect.width()) {
                x = rect.x();
                y += line + spacing();
                line = 0;
            }
            if (apply) item->setGeometry(QRect(x, y, std::min(size.width(), rect.width()), size.height()));
            x += size.width() + spacing();
            line = std::max(line, size.height());
        }
        return y + line - rect.y();
    }

    QList<QLayoutItem*> m_items;
    int m_height = 0;
};

// A sub-window is placed when it opens, at its first small size: grown to
// its picture it can reach past the area's bottom or right edge, its status
// bar out of sight. It is kept no larger than the area's viewport and moved
// up and left as far as it takes to lie inside it.
void keepInsideArea(QMdiSubWindow& sub) {
    QMdiArea* area = sub.mdiArea();
    if (!area) return;
    const QSize room = area->viewport()->size();
    const QSize size = sub.size().boundedTo(room);
    if (size != sub.size()) sub.resize(size);
    const QPoint at(qBound(0, sub.x(), room.width() - size.width()), qBound(0, sub.y(), room.height() - size.height()));
    if (at != sub.pos()) sub.move(at);
}

}  // namespace

// The picture window's logger runs at the level of "LogLevel.PictureWindow".
VNPocoLogger* pictureWindowLogger() {
    static VNPocoLogger* logger = [] {
        uint32_t level = 0xFFFFFFFFu;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "LogLevel.PictureWindow", level,
                                  0xFFFFFFFFu, true, nullptr);
        return InitLogger(nullptr, "PictureWindow", static_cast<int>(level));
    }();
    return logger;
}

void pictureWindowMessage(const char* function, Poco::Message::Priority priority, const QString& text) {
    SystemMessageInstance(pictureWindowLogger(), function, priority).stream << text;
}

namespace {

VNPocoLogger* const pictureWindowLoggerAtLoad = pictureWindowLogger();

// The first blocked frame of the process is logged, later ones are not.
std::atomic<bool> pictureWindowBlockedLogged{false};
// The same for frames lost to an exception on their way.
std::atomic<bool> pictureWindowThrowLogged{false};

QVector<QRgb> pictureWindowGreyTable() {
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgba(i, i, i, 255);
    return table;
}

// The key part of a source name in "PictureWindow.RenderFPS.<name>": HTML
// escaped, and the characters that a settings key would split at written as
// character references.
QString pictureWindowSourceKey(QString name) {
    if (name.isEmpty()) name = QStringLiteral("(Default)");
    name = name.toHtmlEscaped();
    name.replace(QLatin1Char('{'), QStringLiteral("&#x007B;"));
    name.replace(QLatin1Char('}'), QStringLiteral("&#x007D;"));
    name.replace(QLatin1Char('/'), QStringLiteral("&#x002F;"));
    name.replace(QLatin1Char('\\'), QStringLiteral("&#x005C;"));
    return name;
}

int pictureWindowElapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

QString pictureWindowRateSuffix(long long period) {
    return period > 0 ? QStringLiteral(" (Rendering max %1 fps)").arg(QString::number(1000.0 / period, 'g', 6))
                      : QString();
}

}  // namespace

PictureWindow_Pimpl::PictureWindow_Pimpl(PictureWindowModel& m)
    : model(m),
      switchOnArrival(InitSetting<int>(SettingBeta, QStringLiteral("GUI.PictureWindow.SwitchCachedDataStrategy2784"),
                                       1) != 0),
      histogramAvailable(InitSetting<int>(SettingConf, QStringLiteral("GUI.PictureWindow.Histogram.(Default)"), 1) != 0),
      histogramPeriod(
          InitSetting<long long>(SettingConf, QStringLiteral("GUI.Histogram.PictureWindow.UpdatePeriod"), 500)),
      fieldCorrectionEnabled(
          InitSetting<bool>(SettingConf, QStringLiteral("GUI.PictureWindow.FieldCorrection.EnablePRNUnDSNU"), true)),
      fieldSaveRawFile(
          InitSetting<bool>(SettingConf, QStringLiteral("GUI.PictureWindow.FieldCorrection.SaveRawFile"), false)),
      fieldSaveRawNumbers(
          InitSetting<bool>(SettingConf, QStringLiteral("GUI.PictureWindow.FieldCorrection.SaveRawNumbers"), false)),
      wheelZoom(InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.PictureWindow.WheelEventEnable"), true)),
      zoomSteps(InitSetting<int>(SettingConf, QStringLiteral("GUI.PictureWindow.ZoomSteps"), 10)),
      zoomFactor(InitSetting<double>(SettingConf, QStringLiteral("GUI.PictureWindow.ZoomFactor"), 1.15)),
      hexRepresentation(InitSetting<int>(SettingBeta, QStringLiteral("PictureWindow.HexRepresentation"), 0)),
      renderHexBySignal(InitSetting<bool>(SettingBeta, QStringLiteral("GUI.PictureWindow.UseRenderHexSignal"), true)),
      fpsThreshold(InitSetting<double>(SettingConf, QStringLiteral("PictureWindow.FPS_UIUpdateThreshold"), 0.5)),
      fpsFormat(InitSetting<QByteArray>(SettingConf, QStringLiteral("GUI.PictureWindow.FPS_UIFormat"),
                                        QByteArray("%.2f"))),
      picturePeriod(InitSetting<long long>(SettingConf, QStringLiteral("GUI.PictureWindow.MinimumFramePeriod"), 40)),
      hexPeriod(InitSetting<long long>(SettingConf, QStringLiteral("GUI.PictureWindow.MinimumFramePeriodHex"), 500)),
      patternsAvailable(InitSetting<int>(SettingConf, QStringLiteral("GUI.PictureWindow.Grid.(Default)"), 1) != 0),
      advancedGui(InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.PictureWindow.(Default)"), false)),
      pixmapThreadPriority(InitSetting<int>(SettingDebug, QStringLiteral("PictureWindow.ThreadPriorityPixmap"), 3)),
      maxFramesShow(InitSetting<int>(SettingDebug, QStringLiteral("PictureWindow.MaxFramesShow"), 0)),
      throttle(maxFramesShow, picturePeriod, hexPeriod) {
    histogramOn = InitSetting<int>(SettingConf, QStringLiteral("GUI.PictureWindow.Histogram.Show"), 0) != 0;
    histogramShown = histogramOn;
    uint32_t layout = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "YUV_YCbCr.OldYcbcr.Layout", layout, 1,
                              true, "Indexes in source YUV image used by (old) function Ycbcr2RGB");
    yuvLayout = layout;
    static std::once_flag imageProcInitialized;
    std::call_once(imageProcInitialized, [] {
        const unsigned int status = VN_ImageProc_Initialize(nullptr);
        if (status != 0x3000)
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), "PictureWindow_Pimpl",
                                                    "[350]: Failed to initialize VN_ImageProc: 0x%X", status);
    });
    if (InitSetting<bool>(SettingDebug, QStringLiteral("PictureWindow.DumpIntermediateFrame"), false))
        PictureFrameDumps::ArmIntermediateDump();
    renderFpsOverride = InitSetting<double>(
        SettingDebug, QStringLiteral("PictureWindow.RenderFPS.") + pictureWindowSourceKey(model.GetDisplayName()), 0.0);
    pictureSuffix = pictureWindowRateSuffix(picturePeriod);
    hexSuffix = pictureWindowRateSuffix(hexPeriod);
    timeLine.setDuration(1000);
    timeLine.setEasingCurve(QEasingCurve::Linear);
    timeLine.setLoopCount(0);
    calibration.dMinMean = 65535.0;
}

PictureWindow_Pimpl::~PictureWindow_Pimpl() {
    timeLine.stop();
    for (QLabel* label : {byteAddressLabel, scrollPosLabel})
        if (label && !label->parent()) delete label;
    for (CacheData& c : cache) {
        std::free(c.raw);
        std::free(c.intermediate);
        std::free(c.rendering);
    }
}

bool PictureWindow_Pimpl::GetCachedDataPointers(CacheData& c) {
    c.raw = static_cast<uint8_t*>(std::malloc(sizes.raw ? sizes.raw : 1));
    if (!c.raw) return failAllocation("raw buffer", sizes.raw);
    if (sizes.intermediate) {
        void* p = std::realloc(c.intermediate, sizes.intermediate);
        if (!p) return failAllocation("Intermediate buffer", sizes.intermediate);
        c.intermediate = static_cast<uint8_t*>(p);
    }
    void* r = std::realloc(c.rendering, sizes.rendering ? sizes.rendering : 1);
    if (!r) return failAllocation("rendering buffer", sizes.rendering);
    c.rendering = static_cast<uint8_t*>(r);
    std::memset(c.rendering, 0, sizes.rendering);
    return true;
}

bool PictureWindow_Pimpl::failAllocation(const char* what, uint64_t size) {
    blocked = true;
    pictureWindowMessage("newPictureFrame", Poco::Message::PRIO_ERROR,
                         QStringLiteral("Failed to allocate %1 bytes of memory for %2").arg(size).arg(QLatin1String(what)));
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), "newPictureFrame",
                                            "[2714]: Failed to allocate %llu bytes of memory for %s",
                                            static_cast<unsigned long long>(size), what);
    pictureWindowMessage(
        "newPictureFrame", Poco::Message::PRIO_INFORMATION,
        QStringLiteral("PictureWindow::newPictureFrame - Failed to alloc frame memory for picture source #%1 "
                       "(%2) with required size %3 (0x%4) - rendering in this window will be blocked")
            .arg(sourceNumber)
            .arg(displayName)
            .arg(sizes.rendering)
            .arg(sizes.rendering, 0, 16));
    return false;
}

void PictureWindow_Pimpl::ApplyFieldCorrection(uint8_t* raw) {
    const bool flat = prnuOn.load(), dark = dsnuOn.load();
    if (!flat && !dark) return;
    if (params.packed) return;  // packed samples are not corrected
    std::lock_guard<std::mutex> lock(fieldMutex);
    if (!darkField) return;
    VN_FieldParameters p;
    p.pSrc = raw;
    p.pDst = raw;
    p.pDarkField = darkField.get();
    p.pFlatField = flat ? flatField.get() : nullptr;
    // Never more samples than the calibration holds.
    const uint64_t bytesPerSample = params.bitsPerSample > 8 ? 2 : 1;
    p.nSize = std::min<uint64_t>(sizes.raw, fieldSamples * bytesPerSample);
    p.nBits = params.bitsPerSample;
    VN_ApplyFieldCorrection(p);
}

void PictureWindow_Pimpl::UpdateCachedData(CacheData& c, const void* frame) {
    if (!frame || sizes.raw == 0) return;
    std::memcpy(c.raw, frame, sizes.raw);
    ApplyFieldCorrection(c.raw);
    UpdateImageData(c);
    renderGate = 1;
    hexDataPending = true;
}

void PictureWindow_Pimpl::UpdateImageData(CacheData& c) {
    // The histogram is fed at most once per period, and only while shown.
    std::vector<VN_HistogramData>* histograms = nullptr;
    if (histogramOn && !params.packed && !histogramScratch.empty()) {
        if (histogramPeriod <= 0 || !histogramTimer.isValid() || histogramTimer.elapsed() > histogramPeriod) {
            histogramTimer.restart();
            histograms = &histogramScratch;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    FrameConversion::ConstructImage({c.raw, c.intermediate, c.rendering, sizes}, params, windowLower.load(),
                                    windowUpper.load(), yuvLayout, histograms);
    if (histograms) {
        // The frames that feed the histogram say what their conversion and
        // the histogram's listeners cost (at most one per histogram period).
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), "UpdateImageData",
                                                "[851]: VN_ConvertFrame() took: %dms",
                                                pictureWindowElapsedMs(started));
        const auto notified = std::chrono::steady_clock::now();
        histogramModel.Publish(histogramScratch);
        histogramModel.UpdateListeners();
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), "UpdateImageData",
                                                "[859]: UpdateListeners() took: %dms",
                                                pictureWindowElapsedMs(notified));
    }
    // The debug dump of the first YUV frame of the process, as RGB samples.
    if (c.intermediate && FrameConversion::IsYuv(params.dataType) && PictureFrameDumps::IntermediateDumpArmed())
        PictureFrameDumps::DumpIntermediateOnce(c.intermediate, sizes.intermediate);
}

QImage PictureWindow_Pimpl::wrap(const CacheData& c) const {
    QImage image(c.rendering, params.width, params.height, params.renderedBytesPerLine,
                 static_cast<QImage::Format>(params.imageFormat));
    if (params.imageFormat == QImage::Format_Indexed8) image.setColorTable(colorTable);
    return image;
}

QString PictureWindowFrameRateText(const QByteArray& format, double rate) {
    // Exactly one conversion, and it is a floating-point one: flags, width and
    // precision allowed, no length modifier other than none.
    int conversions = 0;
    bool floating = false;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j])) ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        }
        ++conversions;
        floating = j < format.size() && std::strchr("fFeEgGaA", format[j]);
        i = j;
    }
    const QByteArray used = (conversions == 1 && floating && format.size() < 64) ? format : QByteArray("%.2f");
    char text[128];
    // The format was checked above: one floating-point conversion, no more.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, used.constData(), rate);
#pragma GCC diagnostic pop
    return QString::fromUtf8(text);
}

PictureWindow::PictureWindow(PictureWindowModel& model, QWidget* parent, bool fitParent)
    : QWidget(parent),
      m_model(model),
      m_pPimpl(new PictureWindow_Pimpl(model)),
      ui(new Ui_PictureWindow),
      m_pParent(parent),
      m_fitParent(fitParent) {
    m_pPimpl->q = this;
    m_pPimpl->ui = ui;
    m_pPimpl->isVideoSource = model.IsVideoSource();
    if (m_pPimpl->builderMode())
        m_pPimpl->builder.start(static_cast<QThread::Priority>(m_pPimpl->pixmapThreadPriority));
    // Built pixmaps reach the GUI thread queued: from the builder thread, or
    // from a stream thread that built one inline.
    connect(&m_pPimpl->builder, &PixmapBuilderThread::pixmapReady, this, &PictureWindow::on_pixmapReady,
            Qt::QueuedConnection);
    ui->setupUi(this);
    ui->hexEdit->hide();
    ui->frameQuill->hide();
    connect(this, &PictureWindow::doRenderHex, this, &PictureWindow::on_DoRenderHex);
    // Emitted by stream threads only.
    connect(this, &PictureWindow::doRenderHexQuill, this, &PictureWindow::on_DoRenderHexQuill, Qt::QueuedConnection);
    m_pPimpl->frameTextsTimer.setSingleShot(true);
    connect(&m_pPimpl->frameTextsTimer, &QTimer::timeout, this, &PictureWindow::ShowFrameTexts);
    ui->verticalLayout->setAlignment(Qt::AlignTop);
    ui->actionActionRecordStream->setVisible(
        InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.PictureWindow.RecordingEnabled"), false));
    if (auto* sub = qobject_cast<PictureMdiSubWindow*>(parent)) sub->SetPictureWindow(this);
    connectActions();
    initialize();
}

PictureWindow::~PictureWindow() {
    m_pParent = nullptr;  // the parent may be going away with its children: its title stays
    Disconnect();
    // The dialog's widget is a listener of the model in the private part.
    delete m_pPimpl->histogramDialog;
    m_pPimpl->histogramDialog = nullptr;
    m_pPimpl->timeLine.stop();
    if (m_pPimpl->recording) m_pPimpl->recorder.StopRecording();
    // The children announce changes while they go away (a scroll bar's value
    // as its view shrinks): none may reach the parts freed here.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    delete ui;
    ui = nullptr;
    delete m_pPimpl;
}

// The form's actions to their slots, by name.
void PictureWindow::connectActions() {
    connect(ui->actionZoomIn, &QAction::triggered, this, &PictureWindow::on_actionZoomIn_triggered);
    connect(ui->actionZoomOut, &QAction::triggered, this, &PictureWindow::on_actionZoomOut_triggered);
    connect(ui->actionZoomReset, &QAction::triggered, this, &PictureWindow::on_actionZoomReset_triggered);
    connect(ui->actionZoomFit, &QAction::triggered, this, &PictureWindow::on_actionZoomFit_triggered);
    connect(ui->actionSoft_Mouse, &QAction::toggled, this, &PictureWindow::on_actionSoft_Mouse_toggled);
    connect(ui->actionHistogram, &QAction::triggered, this, &PictureWindow::on_actionHistogram_triggered);
    connect(ui->actionReplayMode, &QAction::triggered, this, &PictureWindow::on_actionReplayMode_triggered);
    connect(ui->actionReplayMode, &QAction::toggled, this, &PictureWindow::on_actionReplayMode_toggled);
    connect(ui->actionPlay, &QAction::triggered, this, &PictureWindow::on_actionPlay_triggered);
    connect(ui->actionStop, &QAction::triggered, this, &PictureWindow::on_actionStop_triggered);
    connect(ui->actionPrevFrame, &QAction::triggered, this, &PictureWindow::on_actionPrevFrame_triggered);
    connect(ui->actionNextFrame, &QAction::triggered, this, &PictureWindow::on_actionNextFrame_triggered);
    connect(ui->actionJump_to_first, &QAction::triggered, this, &PictureWindow::on_actionJump_to_first_triggered);
    connect(ui->actionJump_to_last, &QAction::triggered, this, &PictureWindow::on_actionJump_to_last_triggered);
    connect(ui->actionActionLooping, &QAction::toggled, this, &PictureWindow::on_actionActionLooping_toggled);
    connect(ui->actionPRNU, &QAction::triggered, this, &PictureWindow::on_actionPRNU_triggered);
    connect(ui->actionDSNU, &QAction::triggered, this, &PictureWindow::on_actionDSNU_triggered);
    connect(ui->actionEnable_PRNU, &QAction::triggered, this, &PictureWindow::on_actionEnable_PRNU_triggered);
    connect(ui->actionEnable_DSNU, &QAction::triggered, this, &PictureWindow::on_actionEnable_DSNU_triggered);
    connect(ui->actionCalibrate_DSNU, &QAction::triggered, this, &PictureWindow::on_actionCalibrate_DSNU_triggered);
    connect(ui->actionCalibrate_PRNU, &QAction::triggered, this, &PictureWindow::on_actionCalibrate_PRNU_triggered);
    connect(ui->actionActionRecordStream, &QAction::triggered, this,
            &PictureWindow::on_actionActionRecordStream_triggered);
    connect(ui->actionHex, &QAction::toggled, this, &PictureWindow::on_actionHex_toggled);
}

void PictureWindow::initialize() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    const bool fixedFont = InitSetting<bool>(SettingAlpha, QStringLiteral("PictureWindow.UseFixedFont"), false);
    d.scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    ui->graphicsView->setScene(&d.scene);
    ui->graphicsView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->graphicsView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    connect(ui->graphicsView, &GraphicsViewWindow::mouseAddressChanged, this, &PictureWindow::on_graphicsViewMouseMoved);
    connect(ui->graphicsView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &PictureWindow::on_graphicsHorizontalScrollChanged);
    connect(ui->graphicsView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PictureWindow::on_graphicsVerticalScrollChanged);
    setWindowTitle(QStringLiteral("New"));
    if (!RetrieveImageParameters(m_model, d.params)) return;
    d.sizes = ComputeImageBufferSizes(d.params);
    if (d.params.imageFormat == QImage::Format_Indexed8) d.colorTable = pictureWindowGreyTable();
    d.histogramModel.records.assign(static_cast<size_t>(d.params.rawComponents), VN_HistogramData());
    for (VN_HistogramData& r : d.histogramModel.records) r.bins.assign(size_t(1) << d.params.bitsPerSample, 0.0);
    d.histogramScratch = d.histogramModel.records;
    d.sourceNumber = m_model.sourceIndex;
    d.displayName = m_model.GetDisplayName();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1481]: RenderingBufferSize: %lu",
                                            static_cast<unsigned long>(d.sizes.rendering));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1541]: RawBufferSize = %ld",
                                            static_cast<long>(d.sizes.raw));

    // Status bar.
    delete m_StatusBar;
    m_StatusBar = new QStatusBar(this);
    m_StatusBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    auto* fields = new QWidget(m_StatusBar);
    fields->setObjectName(QStringLiteral("statusFields"));
    auto* flow = new PictureStatusFlow(fields);
    flow->addWidget(new QLabel(QStringLiteral("Bits: %1").arg(d.params.bitsPerSample), fields));
    flow->addWidget(new QLabel(QStringLiteral("Video format: %1:%2").arg(d.params.width).arg(d.params.height), fields));
    if (d.advancedGui) {
        auto* threshold = new QLabel(QStringLiteral("FPS update threshold %1").arg(d.fpsThreshold), fields);
        threshold->setStyleSheet(QStringLiteral("QLabel { color : red}"));
        QFont bold = threshold->font();
        bold.setBold(true);
        threshold->setFont(bold);
        flow->addWidget(threshold);
    }
    // The fields that change with the frames (the probe's too) keep their
    // size while their texts fit, so a new frame does not lay out the window
    // again. The rate is the measured one, 0 before the first frame: no
    // feature is read for it (the grabber describes no frame rate).
    m_pFrameRateLabel = new SteadyStatusLabel(QStringLiteral("Frame rate: 0"), fields);
    m_pFrameCounterLabel = new SteadyStatusLabel(
        d.isVideoSource ? QStringLiteral("Frames sent: 0") : QStringLiteral("Frames acquired: 0"), fields);
    d.frameNumberLabel = new SteadyStatusLabel(QStringLiteral("Frame: 0"), fields);
    d.pixelInfoLabel = new SteadyStatusLabel(QString(), fields);
    // Labels the settings leave out of the status bar are kept unparented.
    d.byteAddressLabel = new QLabel;
    d.scrollPosLabel = new QLabel;
    flow->addWidget(m_pFrameRateLabel);
    flow->addWidget(m_pFrameCounterLabel);
    flow->addWidget(d.frameNumberLabel);
    flow->addWidget(d.pixelInfoLabel);
    if (InitSetting<bool>(SettingDebug, QStringLiteral("GUI.MouseAbsLabel"), false)) {
        d.byteAddressLabel->setParent(fields);
        flow->addWidget(d.byteAddressLabel);
    }
    if (InitSetting<bool>(SettingDebug, QStringLiteral("GUI.ScrollPosLabel"), false)) {
        d.scrollPosLabel->setParent(fields);
        flow->addWidget(d.scrollPosLabel);
    }
    m_StatusBar->addWidget(fields, 1);
    if (fixedFont) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        for (SteadyStatusLabel* l : {m_pFrameCounterLabel, d.frameNumberLabel, d.pixelInfoLabel})
            l->label()->setFont(fixed);
    }
    d.UpdateScrollPosLablel(nullptr);
    ui->verticalLayout->addWidget(m_StatusBar);

    // The value window of the conversion.
    const int rangeMax = static_cast<int>((int64_t(1) << d.params.bitsPerSample) - 1);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1580]: rangeMaxValue: %d", rangeMax);
    d.spanWidget = new VNSpanWidget(Qt::Horizontal);
    d.spanWidget->setMinimum(0);
    d.spanWidget->setMaximum(rangeMax);
    d.spanWidget->setUpperValue(static_cast<int>(std::min<int64_t>(d.params.maximumValue, rangeMax)));
    d.spanWidget->setLowerValue(static_cast<int>(std::min<int64_t>(d.params.minimumValue, rangeMax)));
    d.windowLower = d.spanWidget->lowerValue();
    d.windowUpper = d.spanWidget->upperValue();
    ui->pictureToolBar2->addWidget(d.spanWidget);
    connect(d.spanWidget, &VNSpanWidget::spanChanged, this, &PictureWindow::on_RangeSliderValueChanged);
    ui->pictureToolBar2->setVisible(InitSetting<bool>(SettingBeta, QStringLiteral("PictureWindow.ToolBar2"), true));

    // Replay.
    d.replayStatusBar = new QStatusBar(this);
    d.replayStatusBar->hide();
    ui->verticalLayout->addWidget(d.replayStatusBar);
    d.replaySlider = new QSlider(Qt::Horizontal);
    d.replaySlider->setObjectName(QStringLiteral("replaySlider"));
    d.replaySlider->setRange(0, 1);
    d.replaySlider->setTickInterval(1);
    d.replaySliderAction = ui->replayToolBar->addWidget(d.replaySlider);
    d.replaySliderAction->setVisible(false);
    connect(d.replaySlider, &QSlider::valueChanged, this, &PictureWindow::showReplayFrame);
    connect(&d.timeLine, &QTimeLine::frameChanged, d.replaySlider, &QSlider::setValue);
    connect(&d.timeLine, &QTimeLine::finished, this, &PictureWindow::on_actionStop_triggered);
    ui->replayToolBar->addWidget(new QLabel(QStringLiteral(" FPS: ")));
    d.replayRateBox = new QDoubleSpinBox;
    d.replayRateBox->setObjectName(QStringLiteral("replayRateBox"));
    d.replayRateBox->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    ui->replayToolBar->addWidget(d.replayRateBox);
    connect(d.replayRateBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PictureWindow::on_changeReplayFPS);
    ui->replayToolBar->hide();
    ui->actionStop->setVisible(false);
    connect(this, &PictureWindow::autoReplayStep, this, &PictureWindow::on_autoReplayStep);

    // Hex views.
    ui->hexEdit->setBytesPerLine(d.params.rawBytesPerLine);
    ui->hexEdit->setAsciiArea(false);
    ui->hexEdit->setReadOnly(true);
    ui->hexEdit->setAddressArea(false);
    ui->hexEdit->setHighlighting(false);
    ui->hexEdit->setHexCaps(true);
    ui->hexEdit->setByteSeparator(QLatin1Char('|'));
    ui->hexEdit->setWithSelection(false);
    ui->hexEdit->setWithCursorPosition(false);
    connect(ui->hexEdit, &QHexEdit::currentAddressChanged, this, &PictureWindow::on_hexEditMouseAddressChanged);
    connect(ui->hexEdit, &QHexEdit::scrollPosChanged, this, &PictureWindow::on_hexScrollPosChanged);
    ui->frameQuill->setReadOnly(true);
    ui->frameQuill->setBytesPerLine(d.params.rawBytesPerLine);

    ui->actionHistogram->setVisible(d.histogramAvailable);
    if (d.fieldCorrectionEnabled) AssembleFieldCorrectionActions();
    if (d.patternsAvailable) {
        d.AssembleGridActions();
        d.gridOn = false;
        d.gridType = PictureWindow_Pimpl::CrossGrid;
        d.gridGeometryDirty = true;
        d.gridVisibilityDirty = false;
        d.gridHideAll = false;
        connect(ui->actionGrid, &QAction::triggered, this, &PictureWindow::on_actionGridEnableTriggered,
                Qt::UniqueConnection);
        connect(d.gridActions[PictureWindow_Pimpl::PlusGrid], &QAction::triggered, this,
                &PictureWindow::on_actionPlusGridTriggered, Qt::UniqueConnection);
        connect(d.gridActions[PictureWindow_Pimpl::CrossGrid], &QAction::triggered, this,
                &PictureWindow::on_actionCrossGridTriggered, Qt::UniqueConnection);
        connect(d.gridActions[PictureWindow_Pimpl::LinesGrid], &QAction::triggered, this,
                &PictureWindow::on_actionGridTriggered, Qt::UniqueConnection);
        connect(d.gridActions[PictureWindow_Pimpl::FineGrid], &QAction::triggered, this,
                &PictureWindow::on_actionFineGridTriggered, Qt::UniqueConnection);
    }
    d.InitSoftMouse();
    fitImageSize();

    if (m_model.directListeners) {
        m_model.RegisterListenner(this);
    } else {
        connect(&m_model, &PictureWindowModel::newPictureFrame, this, &PictureWindow::on_newPictureFrame);
        on_newPictureFrame();
    }
    installEventFilter(this);
    initialized = true;
}

void PictureWindow::setAutonomousModeEnabled(bool enabled) { ui->actionReplayMode->setEnabled(enabled); }

const ImageParameters& PictureWindow::imageParameters() const { return m_pPimpl->params; }
VNSpanWidget* PictureWindow::spanWidget() const { return m_pPimpl->spanWidget; }
HistogramDialog* PictureWindow::histogramDialog() const { return m_pPimpl->histogramDialog; }
QLabel* PictureWindow::pixelInfoLabel() const { return m_pPimpl->pixelInfoLabel->label(); }
QLabel* PictureWindow::frameNumberLabel() const { return m_pPimpl->frameNumberLabel->label(); }
QLabel* PictureWindow::frameRateLabel() const { return m_pFrameRateLabel->label(); }
const double* PictureWindow::darkField() const { return m_pPimpl->darkField.get(); }
const double* PictureWindow::flatField() const { return m_pPimpl->flatField.get(); }

bool PictureWindow::PerformHorizontalPatternCheck(unsigned char* buffer, int offset) const {
    const ImageParameters& p = m_pPimpl->params;
    const uint64_t size = uint64_t(std::max(p.width, 0)) * uint64_t(std::max(p.height, 0)) *
                          uint64_t(std::max(p.renderedComponents, 0));
    return FrameConversion::HorizontalPatternCheck(buffer, size, p.width, offset);
}

bool PictureWindow::VerifyImageParameters() const {
    ImageParameters fresh;
    return RetrieveImageParameters(m_model, fresh) && fresh.sameLayout(m_pPimpl->params);
}

QImage PictureWindow::shownImage() const {
    return m_pPimpl->pixmapItem ? m_pPimpl->pixmapItem->pixmap().toImage() : QImage();
}

quint64 PictureWindow::acceptedFrameCount() const { return m_pPimpl->accepted.load(); }

// Takes one frame through the window; nothing thrown on the way leaves the
// frame callback (a stream thread, or the GUI thread's event loop): the
// frame is lost and the first such loss of the process is logged.
void PictureWindow::takeFrame(const void* frame) {
    try {
        ++m_pPimpl->accepted;
        newPictureFrame(frame);
    } catch (const std::exception& e) {
        if (!pictureWindowThrowLogged.exchange(true))
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), __FUNCTION__,
                                                    "[2701]: Frame lost, its rendering failed: %s", e.what());
    } catch (...) {
        if (!pictureWindowThrowLogged.exchange(true))
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), __FUNCTION__,
                                                    "[2701]: Frame lost, its rendering failed");
    }
}

void PictureWindow::acceptNewFrame(const void* frame) {
    if (m_pPimpl->replayOn) return;
    if (!m_pPimpl->throttle.admit(m_pPimpl->activeHexMode != -1)) return;
    takeFrame(frame);
}

void PictureWindow::on_newPictureBuffer(const void* frame) { acceptNewFrame(frame); }

void PictureWindow::on_newPictureFrame() {
    if (m_pPimpl->replayOn) return;
    if (!m_pPimpl->throttle.admit(m_pPimpl->activeHexMode != -1)) return;
    if (!m_model.frameMutex.tryLock(0)) return;
    takeFrame(m_model.frameCopy);
    m_model.frameMutex.unlock();
}

void PictureWindow::newPictureFrame(const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!frame || m_disconnected) return;
    if (d.blocked) {
        if (!pictureWindowBlockedLogged.exchange(true))
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), __FUNCTION__,
                                                    "[2690]: Fatal error detected, function is blocked");
        return;
    }
    if (d.saveRawPending.exchange(false)) {
        // The frame as it arrived; the file dialog belongs to the GUI thread.
        const QByteArray copy(static_cast<const char*>(frame), static_cast<int>(d.sizes.raw));
        QMetaObject::invokeMethod(
            this, [this, copy] { DoSaveRawFile(copy.constData(), copy.size()); }, Qt::QueuedConnection);
    }
    if (d.switchOnArrival) d.currentCacheIndex = 1 - d.currentCacheIndex;
    PictureWindow_Pimpl::CacheData& entry = d.cache[d.currentCacheIndex];
    if (!entry.raw && !d.GetCachedDataPointers(entry)) return;
    d.renderGate = 1;
    RenderFrame(d.currentCacheIndex, frame);
}

void PictureWindow::RenderFrame(int entry, const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (d.recording && !d.recorder.m_AviRecordRenderedImage) {
        RecordVideoFrame(frame);
        return;
    }
    switch (d.activeHexMode.load()) {
    case -1: RenderPicture(entry, frame); break;
    case 0: RenderHex(entry, frame); break;
    case 1: RenderHexQuill(entry, frame); break;
    default: break;
    }
}

void PictureWindow::RenderCurrentFrame() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!d.cache[d.currentCacheIndex].raw) return;  // nothing taken in yet
    RenderFrame(d.currentCacheIndex, nullptr);
}

void PictureWindow::RenderPicture(int index, const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (d.renderGate != 1 || index < 0) return;
    PictureWindow_Pimpl::CacheData& entry = d.cache[index];
    if (!entry.raw) return;
    if (d.recording && d.recorder.m_AviRecordRenderedImage) {
        if (frame)
            d.UpdateCachedData(entry, frame);
        else
            d.UpdateImageData(entry);
        std::unique_lock<std::mutex> lock(d.recorderMutex, std::try_to_lock);
        if (lock.owns_lock() && d.recording && !d.recorder.RecordFrame(d.wrap(entry).copy()) &&
            d.recorder.hasFailed())
            EndFailedRecording();
        return;
    }
    if (!d.builderMode()) {
        // The pixmap is built here. On the GUI thread it is shown at once;
        // from a stream thread it is handed to the GUI thread, and until that
        // has shown it (and released the claim) later frames are dropped
        // before they are copied, as with the builder thread.
        const bool guiThread = QThread::currentThread() == thread();
        if (!guiThread && !d.builder.tryClaim()) return;
        try {
            // Without a new frame the cached one is converted again (a new
            // value window shows at once).
            if (frame)
                d.UpdateCachedData(entry, frame);
            else
                d.UpdateImageData(entry);
            QPixmap built = QPixmap::fromImage(d.wrap(entry));
            d.inlineRecord.pixmap.swap(built);
            d.inlineRecord.metaPixmapData = d.currentCacheIndex;
        } catch (...) {
            if (!guiThread) d.builder.release();
            throw;
        }
        d.handOut();
        if (guiThread)
            on_pixmapReady(&d.inlineRecord);
        else
            d.builder.handOver(&d.inlineRecord);
        return;
    }
    // A frame that finds the builder busy is dropped before it is copied.
    if (!d.builder.tryClaim()) return;
    try {
        if (frame)
            d.UpdateCachedData(entry, frame);
        else
            d.UpdateImageData(entry);
        d.builder.setPreparedImage(d.wrap(entry));
    } catch (...) {
        d.builder.release();  // nothing is on its way to the builder
        throw;
    }
    if (!d.switchOnArrival) d.currentCacheIndex = 1 - d.currentCacheIndex;
    d.handOut();
    emit d.builder.startPixmapBuild(d.currentCacheIndex);
}

void PictureWindow::on_pixmapReady(void* record) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    auto* r = static_cast<PixmapBuilderThread::PixmapRecord*>(record);
    d.takeOver();
    d.builder.takeOver();
    if (!d.pixmapItem) {
        d.scene.setSceneRect(0, 0, d.params.width, d.params.height);
        delete d.placeholderItem;
        d.placeholderItem = nullptr;
        d.pixmapItem = d.scene.addPixmap(r->pixmap);
        d.pixmapItem->setZValue(1.0);
        // The pictures are opaque: the view paints its background pattern
        // only around them.
        ui->graphicsView->SetOpaquePictureRect(QRectF(0, 0, d.params.width, d.params.height));
        ui->graphicsView->viewport()->update();
    } else {
        d.pixmapItem->setPixmap(r->pixmap);
    }
    if (d.patternsAvailable) d.ApplyPatterns();
    d.renderGate = 0;
    d.displayedCacheIndex = r->metaPixmapData;
    if (d.savePicturePending) {
        d.savePicturePending = false;
        DoSavePicture();
    }
    // The builder's claim (also taken by a pixmap built inline on another
    // thread) ends with the display.
    d.builder.release();
    ScheduleFrameTexts();
}

int& PictureWindow::frameTextsPeriodMs() {
    static int period = 200;  // five refreshes a second
    return period;
}

// Repainting the status texts for every picture cost each shown frame more
// than drawing it, for values nobody reads at 25 or more changes a second: a
// picture refreshes them at once when the last refresh is a period old, and
// otherwise leaves it to a timer that refreshes them once with the values of
// then.
void PictureWindow::ScheduleFrameTexts() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (d.frameTextsTimer.isActive()) return;  // that refresh shows this picture's values, or later ones
    const qint64 period = std::max(frameTextsPeriodMs(), 0);
    const qint64 since = d.frameTextsShown.isValid() ? d.frameTextsShown.elapsed() : period;
    if (since >= period)
        ShowFrameTexts();
    else
        d.frameTextsTimer.start(static_cast<int>(period - since));
}

void PictureWindow::ShowFrameTexts() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (m_disconnected) return;
    d.frameTextsShown.start();
    UpdateCrossedPixelPos(nullptr);
    if (d.maxFramesShow > 0)
        m_pFrameCounterLabel->showText(QStringLiteral("Frames shown: %1").arg(d.throttle.shownCounter()));
    else
        UpdateStatusBar();
}

void PictureWindow::AddToolbarAction(QAction* action) {
    ui->pictureToolBar->addAction(action);
    if (action->property("IsAcquisitionAction").toBool()) m_pPimpl->acquisitionActions.append(action);
}

void PictureWindow::AddToolbarSeparator() { ui->pictureToolBar->addSeparator(); }

void PictureWindow::RemoveAcquisitionActions() { m_pPimpl->acquisitionActions.clear(); }

void PictureWindow::fitImageSize() {
    const ImageParameters& p = m_pPimpl->params;
    ui->graphicsView->resize(p.width, p.height);
    const int statusHeight = m_StatusBar ? m_StatusBar->height() : 0;
    m_fittedSize = QSize(p.width, p.height + statusHeight);
    resize(m_fittedSize);
    pictureWindowMessage("fitImageSize", Poco::Message::PRIO_DEBUG,
                         QStringLiteral("graphicsView adjusted to %1x%2").arg(p.width).arg(p.height));
    pictureWindowMessage("fitImageSize", Poco::Message::PRIO_DEBUG,
                         QStringLiteral("m_StatusBar->height(): %1").arg(statusHeight));
    pictureWindowMessage(
        "fitImageSize", Poco::Message::PRIO_DEBUG,
        QStringLiteral("this (PictureWindow) adjusted to %1x%2").arg(m_fittedSize.width()).arg(m_fittedSize.height()));
    QTimer::singleShot(1, this, &PictureWindow::postFitImageSize);
}

void PictureWindow::postFitImageSize() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    QStyleOptionFrame frameOption;
    frameOption.initFrom(this);
    QStyleOptionTitleBar titleOption;
    titleOption.initFrom(this);
    const int frameAllowance = 2 * (style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frameOption, m_pParent) +
                                    style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, &frameOption, m_pParent));
    const int titleHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, &titleOption, m_pParent);
    int toolBarHeight = ui->pictureToolBar->isVisibleTo(this) ? ui->pictureToolBar->sizeHint().height() : 0;
    if (ui->pictureToolBar2->isVisibleTo(this)) {
        ui->pictureToolBar2->adjustSize();
        toolBarHeight = std::max(toolBarHeight, ui->pictureToolBar2->height());
    }
    // The status bar's own height, and the view's frame, come on top of the
    // picture; soft-mouse sliders and replay bar when shown.
    QSize fitting(m_fittedSize.width() + frameAllowance, m_fittedSize.height() + toolBarHeight + titleHeight);
    if (m_StatusBar) fitting.rheight() += m_StatusBar->sizeHint().height() - m_StatusBar->height();
    fitting += QSize(2 * ui->graphicsView->frameWidth(), 2 * ui->graphicsView->frameWidth());
    pictureWindowMessage("ParentThisSizesDiff", Poco::Message::PRIO_DEBUG,
                         QStringLiteral("parent fitting size %1x%2").arg(fitting.width()).arg(fitting.height()));
    auto* sub = qobject_cast<PictureMdiSubWindow*>(m_pParent);
    if (m_pParent && m_fitParent) {
        QSize wanted = fitting;
        if (sub && sub->maxAvailableSize.isValid()) wanted = wanted.boundedTo(sub->maxAvailableSize);
        m_pParent->resize(wanted);
        if (sub) keepInsideArea(*sub);
        pictureWindowMessage("postFitImageSize", Poco::Message::PRIO_DEBUG,
                             QStringLiteral("parent resized to %1x%2").arg(wanted.width()).arg(wanted.height()));
    }
    if (m_pParent && m_pParent->isVisible()) {
        m_pParent->showMinimized();
        m_pParent->showNormal();
    }
    if (!d.pixmapItem && !d.placeholderItem) {
        const QRect frame = ui->graphicsView->frameRect();
        d.scene.setSceneRect(0, 0, frame.width(), frame.height());
        d.placeholderItem = d.scene.addText(QString());
        d.placeholderItem->setHtml(QStringLiteral("<div style='background:rgba(255, 255, 255, 100%);'>") +
                                   QStringLiteral("Waiting for video data...") + QStringLiteral("</div>"));
        d.placeholderItem->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        const QRectF box = d.placeholderItem->boundingRect();
        const QPointF centre = ui->graphicsView->mapToScene(ui->graphicsView->viewport()->rect().center());
        d.placeholderItem->setPos(centre - box.center());
    }
}

bool PictureWindow::Disconnect() {
    if (m_disconnected) return true;
    m_disconnected = true;
    m_pPimpl->frameTextsTimer.stop();
    // No delivery calls this window once unregistering has returned.
    m_model.UnregisterListenner(this);
    disconnect(&m_model, nullptr, this, nullptr);
    if (initialized) m_model.StopAcquisition();
    if (m_pPimpl->builderMode()) m_pPimpl->builder.quit(2000);
    disconnect(&m_pPimpl->builder, nullptr, this, nullptr);
    if (initialized && m_pPimpl->replayOn) on_actionReplayMode_triggered(false);
    RemoveAcquisitionActions();
    if (m_pParent) m_pParent->setWindowTitle(m_pParent->windowTitle() + QStringLiteral(" - DISCONNECTED"));
    m_pPimpl->disconnected = true;
    return true;
}

void PictureWindow::closeEvent(QCloseEvent* event) {
    if (!m_disconnected && !Disconnect()) {
        event->ignore();
        return;
    }
    event->accept();
}

void PictureWindow::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
void PictureWindow::keyReleaseEvent(QKeyEvent* event) { QWidget::keyReleaseEvent(event); }
