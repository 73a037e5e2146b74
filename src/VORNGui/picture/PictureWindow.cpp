#include "PictureWindow.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ConvertFrame.h"
#include "FrameConversion.h"
#include "FrameThrottle.h"
#include "GraphicsViewWindow.h"
#include "GuiSettings.h"
#include "PictureMdiSubWindow.h"
#include "PixmapBuilderThread.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "YUV2RGB.h"

namespace {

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
VNPocoLogger* const pictureWindowLoggerAtLoad = pictureWindowLogger();

// The first blocked frame of the process is logged, later ones are not.
std::atomic<bool> pictureWindowBlockedLogged{false};

QVector<QRgb> pictureWindowGreyTable() {
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgba(i, i, i, 255);
    return table;
}

}  // namespace

// The window's intake and rendering state.
class PictureWindow_Pimpl {
public:
    struct CacheData {
        uint8_t* raw = nullptr;
        uint8_t* intermediate = nullptr;
        uint8_t* rendering = nullptr;
    };

    PictureWindow_Pimpl()
        : switchOnArrival(InitSetting<int>(SettingBeta, QStringLiteral("GUI.PictureWindow.SwitchCachedDataStrategy2784"),
                                           1) != 0),
          fpsFormat(InitSetting<QByteArray>(SettingConf, QStringLiteral("GUI.PictureWindow.FPS_UIFormat"),
                                            QByteArray("%.2f"))),
          pixmapThreadPriority(InitSetting<int>(SettingDebug, QStringLiteral("PictureWindow.ThreadPriorityPixmap"), 3)),
          throttle(InitSetting<int>(SettingDebug, QStringLiteral("PictureWindow.MaxFramesShow"), 0),
                   InitSetting<long long>(SettingConf, QStringLiteral("GUI.PictureWindow.MinimumFramePeriod"), 40),
                   InitSetting<long long>(SettingConf, QStringLiteral("GUI.PictureWindow.MinimumFramePeriodHex"), 500)) {
        uint32_t layout = 1;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "YUV_YCbCr.OldYcbcr.Layout", layout, 1,
                                  true, "Indexes in source YUV image used by (old) function Ycbcr2RGB");
        yuvLayout = layout;
        static std::once_flag imageProcInitialized;
        std::call_once(imageProcInitialized, [] {
            const unsigned int status = VN_ImageProc_Initialize(nullptr);
            if (status != 0x3000)
                VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), "PictureWindow_Pimpl",
                                                        "[350]: Failed to initialize image processing: 0x%x", status);
        });
    }

    ~PictureWindow_Pimpl() {
        for (CacheData& c : cache) {
            std::free(c.raw);
            std::free(c.intermediate);
            std::free(c.rendering);
        }
    }

    bool builderMode() const { return pixmapThreadPriority <= 6; }

    // Allocates an entry on its first frame; false (blocked) on failure.
    bool GetCachedDataPointers(CacheData& c) {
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

    bool failAllocation(const char* what, uint64_t size) {
        blocked = true;
        issue(Poco::Message::PRIO_ERROR, QStringLiteral("Failed to allocate %1 bytes of memory for %2")
                                             .arg(size)
                                             .arg(QString::fromLatin1(what)));
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(pictureWindowLogger(), "newPictureFrame",
                                                "[2714]: Failed to allocate %llu bytes of memory for %s",
                                                static_cast<unsigned long long>(size), what);
        issue(Poco::Message::PRIO_INFORMATION,
              QStringLiteral("PictureWindow::newPictureFrame - Failed to alloc frame memory for picture source #%1 "
                             "(%2) with required size %3 (0x%4) - rendering in this window will be blocked")
                  .arg(sourceNumber)
                  .arg(displayName)
                  .arg(sizes.rendering)
                  .arg(sizes.rendering, 0, 16));
        return false;
    }

    static void issue(Poco::Message::Priority priority, const QString& text) {
        SystemMessageInstance(pictureWindowLogger(), "newPictureFrame", priority).stream << text;
    }

    // Copy and conversion of one frame into an entry (delivering thread).
    void UpdateCachedData(CacheData& c, const void* frame) {
        if (!frame || sizes.raw == 0) return;
        std::memcpy(c.raw, frame, sizes.raw);
        FrameConversion::ConstructImage({c.raw, c.intermediate, c.rendering, sizes}, params,
                                        static_cast<int>(params.minimumValue), static_cast<int>(params.maximumValue),
                                        yuvLayout, nullptr);
    }

    QImage wrap(const CacheData& c) const {
        QImage image(c.rendering, params.width, params.height, params.renderedBytesPerLine,
                     static_cast<QImage::Format>(params.imageFormat));
        if (params.imageFormat == QImage::Format_Indexed8) image.setColorTable(colorTable);
        return image;
    }

    const bool switchOnArrival;
    const QByteArray fpsFormat;
    const int pixmapThreadPriority;
    FrameThrottle throttle;
    unsigned yuvLayout = 1;
    int activeHexMode = -1;
    CacheData cache[2];
    int currentCacheIndex = 0;
    int displayedCacheIndex = -1;
    std::atomic<bool> blocked{false};
    std::atomic<quint64> accepted{0};
    std::atomic<uint8_t> renderGate{0};  // set by the delivering thread, cleared by the GUI thread
    ImageParameters params;
    ImageBufferSizes sizes;
    QVector<QRgb> colorTable;
    int sourceNumber = 0;
    QString displayName;

    PixmapBuilderThread builder;
    PixmapBuilderThread::PixmapRecord inlineRecord;
    QGraphicsScene scene;
    QGraphicsPixmapItem* pixmapItem = nullptr;
    QGraphicsTextItem* placeholderItem = nullptr;
    GraphicsViewWindow* graphicsView = nullptr;
    QToolBar* pictureToolBar = nullptr;
};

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
    : QWidget(parent), m_model(model), m_pPimpl(new PictureWindow_Pimpl), m_pParent(parent), m_fitParent(fitParent) {
    setObjectName(QStringLiteral("PictureWindow"));
    setWindowTitle(QStringLiteral("Image"));
    resize(797, 256);
    if (m_pPimpl->builderMode()) {
        m_pPimpl->builder.start(static_cast<QThread::Priority>(m_pPimpl->pixmapThreadPriority));
        connect(&m_pPimpl->builder, &PixmapBuilderThread::pixmapReady, this, &PictureWindow::on_pixmapReady,
                Qt::QueuedConnection);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pPimpl->pictureToolBar = new QToolBar(this);
    m_pPimpl->pictureToolBar->setObjectName(QStringLiteral("pictureToolBar"));
    m_pPimpl->pictureToolBar->setIconSize(QSize(16, 16));
    m_pPimpl->pictureToolBar->setFloatable(false);
    layout->addWidget(m_pPimpl->pictureToolBar);
    m_pPimpl->graphicsView = new GraphicsViewWindow(this);
    m_pPimpl->graphicsView->setObjectName(QStringLiteral("graphicsView"));
    m_pPimpl->graphicsView->setDragMode(QGraphicsView::ScrollHandDrag);
    layout->addWidget(m_pPimpl->graphicsView);
    layout->setAlignment(Qt::AlignTop);
    if (auto* sub = qobject_cast<PictureMdiSubWindow*>(parent)) sub->SetPictureWindow(this);
    initialize();
}

PictureWindow::~PictureWindow() {
    Disconnect();
    delete m_pPimpl;
}

void PictureWindow::initialize() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.graphicsView->setScene(&d.scene);
    d.graphicsView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d.graphicsView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setWindowTitle(QStringLiteral("New"));
    d.placeholderItem = d.scene.addText(QStringLiteral("Waiting for video data..."));
    if (!RetrieveImageParameters(m_model, d.params)) return;
    d.sizes = ComputeImageBufferSizes(d.params);
    if (d.params.imageFormat == QImage::Format_Indexed8) d.colorTable = pictureWindowGreyTable();
    d.sourceNumber = m_model.sourceIndex;
    d.displayName = m_model.GetDisplayName();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1481]: RenderingBufferSize: %lu",
                                            static_cast<unsigned long>(d.sizes.rendering));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__, "[1541]: RawBufferSize = %ld",
                                            static_cast<long>(d.sizes.raw));

    m_StatusBar = new QStatusBar(this);
    m_StatusBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    m_StatusBar->addWidget(new QLabel(QStringLiteral("Bits: %1").arg(d.params.bitsPerSample), m_StatusBar));
    m_StatusBar->addWidget(
        new QLabel(QStringLiteral("Video format: %1:%2").arg(d.params.width).arg(d.params.height), m_StatusBar));
    m_pFrameRateLabel = new QLabel(m_StatusBar);
    m_pFrameCounterLabel = new QLabel(m_StatusBar);
    m_StatusBar->addWidget(m_pFrameRateLabel);
    m_StatusBar->addWidget(m_pFrameCounterLabel);
    layout()->addWidget(m_StatusBar);
    UpdateStatusBar();
    fitImageSize();

    if (m_model.directListeners) {
        m_model.RegisterListenner(this);
    } else {
        connect(&m_model, &PictureWindowModel::newPictureFrame, this, &PictureWindow::on_newPictureFrame);
        on_newPictureFrame();
    }
    initialized = true;
}

void PictureWindow::setAutonomousModeEnabled(bool) {}

const ImageParameters& PictureWindow::imageParameters() const {
    return m_pPimpl->params;
}

bool PictureWindow::VerifyImageParameters() const {
    ImageParameters fresh;
    return RetrieveImageParameters(m_model, fresh) && fresh.sameLayout(m_pPimpl->params);
}

QImage PictureWindow::shownImage() const {
    return m_pPimpl->pixmapItem ? m_pPimpl->pixmapItem->pixmap().toImage() : QImage();
}

quint64 PictureWindow::acceptedFrameCount() const {
    return m_pPimpl->accepted.load();
}

void PictureWindow::acceptNewFrame(const void* frame) {
    if (!m_pPimpl->throttle.admit(m_pPimpl->activeHexMode != -1)) return;
    ++m_pPimpl->accepted;
    newPictureFrame(frame);
}

void PictureWindow::on_newPictureBuffer(const void* frame) {
    acceptNewFrame(frame);
}

void PictureWindow::on_newPictureFrame() {
    if (!m_pPimpl->throttle.admit(m_pPimpl->activeHexMode != -1)) return;
    if (!m_model.frameMutex.tryLock(0)) return;
    ++m_pPimpl->accepted;
    newPictureFrame(m_model.frameCopy);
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
    if (d.switchOnArrival) d.currentCacheIndex = 1 - d.currentCacheIndex;
    PictureWindow_Pimpl::CacheData& entry = d.cache[d.currentCacheIndex];
    if (!entry.raw && !d.GetCachedDataPointers(entry)) return;
    d.renderGate = 1;
    RenderPicture(d.currentCacheIndex, frame);
}

void PictureWindow::RenderPicture(int index, const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (d.renderGate != 1 || index < 0) return;
    PictureWindow_Pimpl::CacheData& entry = d.cache[index];
    if (!d.builderMode()) {
        d.UpdateCachedData(entry, frame);
        QPixmap built = QPixmap::fromImage(d.wrap(entry));
        d.inlineRecord.pixmap.swap(built);
        d.inlineRecord.metaPixmapData = d.currentCacheIndex;
        on_pixmapReady(&d.inlineRecord);
        return;
    }
    // A frame that finds the builder busy is dropped before it is copied.
    if (!d.builder.tryClaim()) return;
    d.UpdateCachedData(entry, frame);
    d.builder.setPreparedImage(d.wrap(entry));
    if (!d.switchOnArrival) d.currentCacheIndex = 1 - d.currentCacheIndex;
    emit d.builder.startPixmapBuild(d.currentCacheIndex);
}

void PictureWindow::on_pixmapReady(void* record) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    auto* r = static_cast<PixmapBuilderThread::PixmapRecord*>(record);
    if (!d.pixmapItem) {
        d.scene.setSceneRect(0, 0, d.params.width, d.params.height);
        delete d.placeholderItem;
        d.placeholderItem = nullptr;
        d.pixmapItem = d.scene.addPixmap(r->pixmap);
        d.pixmapItem->setZValue(1.0);
        d.graphicsView->viewport()->update();
    } else {
        d.pixmapItem->setPixmap(r->pixmap);
    }
    d.renderGate = 0;
    d.displayedCacheIndex = r->metaPixmapData;
    if (d.builderMode()) d.builder.release();
    UpdateStatusBar();
}

void PictureWindow::UpdateStatusBar() {
    if (!m_pFrameCounterLabel) return;
    const char* counted = m_model.IsVideoSource() ? "Frames sent: " : "Frames acquired: ";
    const uint64_t frames = __atomic_load_n(&m_model.frameCounter, __ATOMIC_ACQUIRE);
    m_pFrameCounterLabel->setText(QString::fromLatin1(counted) + QString::number(frames));
    m_pFrameRateLabel->setText(QStringLiteral("FPS: ") +
                               PictureWindowFrameRateText(m_pPimpl->fpsFormat, m_model.GetActualFrameRate()));
}

void PictureWindow::fitImageSize() {
    const ImageParameters& p = m_pPimpl->params;
    m_pPimpl->graphicsView->resize(p.width, p.height);
    const int frame = 2 * m_pPimpl->graphicsView->frameWidth();
    const QSize fitted(p.width + frame, p.height + frame + (m_StatusBar ? m_StatusBar->sizeHint().height() : 0) +
                                            m_pPimpl->pictureToolBar->sizeHint().height());
    m_fittedSize = fitted;
    resize(fitted);
    QTimer::singleShot(1, this, &PictureWindow::postFitImageSize);
}

void PictureWindow::postFitImageSize() {
    auto* sub = qobject_cast<PictureMdiSubWindow*>(m_pParent);
    if (!sub || !m_fitParent) return;
    // The sub-window's frame around the picture window, then no larger than
    // the MDI area allows.
    QSize wanted = m_fittedSize;
    if (sub->widget() == this) wanted += sub->size() - size();
    if (sub->maxAvailableSize.isValid()) wanted = wanted.boundedTo(sub->maxAvailableSize);
    sub->resize(wanted);
}

bool PictureWindow::Disconnect() {
    if (m_disconnected) return true;
    m_disconnected = true;
    // No delivery calls this window once unregistering has returned.
    m_model.UnregisterListenner(this);
    disconnect(&m_model, nullptr, this, nullptr);
    if (initialized) m_model.Stop();
    if (m_pPimpl->builderMode()) {
        m_pPimpl->builder.quit(2000);
        disconnect(&m_pPimpl->builder, nullptr, this, nullptr);
    }
    return true;
}
