// The private part of a picture window, shared by the window's source files
// (intake and rendering, the viewing tools, replay, field correction,
// saving, hex mode). Members touched by the delivering thread (the stream
// thread with direct delivery) are atomics or guarded as noted; the rest
// belong to the GUI thread.
#ifndef VORNGUI_PICTURE_PICTUREWINDOW_PIMPL_H
#define VORNGUI_PICTURE_PICTUREWINDOW_PIMPL_H

#include <QElapsedTimer>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QPen>
#include <QPointer>
#include <QTimeLine>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "FieldCorrection.h"
#include "FrameThrottle.h"
#include "HistogramModel.h"
#include "ImageFiles.h"
#include "ImageParameters.h"
#include "SteadyStatusLabel.h"
#include "PictureWindowLogger.h"
#include "PixmapBuilderThread.h"
#include "ReplayRange.h"
#include "VNLogger.h"
#include "VNVideoRecorder.h"

class GraphicsViewWindow;
class HistogramDialog;
class PictureWindowModel;
class QDoubleSpinBox;
class QHexDocument;
class QMenu;
class QSlider;
class QStatusBar;
class QToolButton;
class VNSpanWidget;
struct Ui_PictureWindow;


class PictureWindow_Pimpl {
public:
    struct CacheData {
        uint8_t* raw = nullptr;
        uint8_t* intermediate = nullptr;
        uint8_t* rendering = nullptr;
    };
    enum GridType { CrossGrid = 0, PlusGrid = 1, LinesGrid = 2, FineGrid = 3 };
    enum FieldType { DarkField = 0, FlatField = 1 };

    explicit PictureWindow_Pimpl(PictureWindowModel& model);
    ~PictureWindow_Pimpl();

    bool builderMode() const { return pixmapThreadPriority <= 6; }
    bool GetCachedDataPointers(CacheData& c);
    bool failAllocation(const char* what, uint64_t size);
    // Copy, field correction and conversion of one frame into an entry
    // (delivering thread).
    void UpdateCachedData(CacheData& c, const void* frame);
    void UpdateImageData(CacheData& c);
    void ApplyFieldCorrection(uint8_t* raw);
    QImage wrap(const CacheData& c) const;

    // Viewing tools.
    void InitSoftMouse();
    void AssembleGridActions();
    void ConfigureGridPatterns(bool on, GridType type);
    void BuildPatterns();
    void ApplyPatterns();
    void UpdateScrollPosLablel(const QPoint* scroll);

    PictureWindow* q = nullptr;
    Ui_PictureWindow* ui = nullptr;
    PictureWindowModel& model;

    // ---- settings ----
    const bool switchOnArrival;
    const bool histogramAvailable;
    const long long histogramPeriod;
    const bool fieldCorrectionEnabled;
    const bool fieldSaveRawFile;
    const bool fieldSaveRawNumbers;
    const bool wheelZoom;
    const int zoomSteps;
    const double zoomFactor;
    const int hexRepresentation;
    const bool renderHexBySignal;
    const double fpsThreshold;
    const QByteArray fpsFormat;
    const long long picturePeriod;
    const long long hexPeriod;
    const bool patternsAvailable;
    const bool advancedGui;
    double renderFpsOverride = 0.0;
    const int pixmapThreadPriority;
    const int maxFramesShow;
    unsigned yuvLayout = 1;

    // ---- intake and rendering ----
    FrameThrottle throttle;
    std::atomic<int> activeHexMode{-1};
    CacheData cache[2];
    std::atomic<int> currentCacheIndex{0};  // written by the delivering thread
    int displayedCacheIndex = -1;
    std::atomic<bool> blocked{false};
    std::atomic<quint64> accepted{0};
    std::atomic<uint8_t> renderGate{0};
    std::atomic<bool> hexDataPending{false};
    std::atomic<bool> saveRawPending{false};
    bool savePicturePending = false;
    ImageParameters params;
    ImageBufferSizes sizes;
    QVector<QRgb> colorTable;
    bool isVideoSource = false;
    int sourceNumber = 0;
    QString displayName;
    QString pictureSuffix, hexSuffix;  // " (Rendering max 25 fps)"
    // The conversion window of the span widget, read by the delivering thread.
    std::atomic<int> windowLower{0}, windowUpper{255};

    PixmapBuilderThread builder;
    PixmapBuilderThread::PixmapRecord inlineRecord;
    QGraphicsScene scene;
    QGraphicsPixmapItem* pixmapItem = nullptr;
    QGraphicsTextItem* placeholderItem = nullptr;
    QPen overlayPen{QColor(255, 233, 127, 255)};
    VNSpanWidget* spanWidget = nullptr;

    // ---- histogram ----
    std::atomic<bool> histogramOn{false};
    QElapsedTimer histogramTimer;  // delivering thread
    MyHistogramModel histogramModel;
    std::vector<VN_HistogramData> histogramScratch;  // delivering thread
    HistogramDialog* histogramDialog = nullptr;
    bool histogramShown = false;

    // ---- status bar ----
    SteadyStatusLabel* pixelInfoLabel = nullptr;
    QLabel* byteAddressLabel = nullptr;
    SteadyStatusLabel* frameNumberLabel = nullptr;
    QLabel* scrollPosLabel = nullptr;
    double lastShownRate = -1.0;
    double actualFrameRate = 0.0;
    int64_t framesAcquired = 0;
    // The texts that follow the shown pictures: when they were last
    // refreshed, and the refresh a picture shown sooner waits for.
    QElapsedTimer frameTextsShown;
    QTimer frameTextsTimer;

    // ---- zoom and soft mouse ----
    bool softMouseAvailable = false;
    bool softMouseOn = false;
    QSlider* softMouseX = nullptr;
    QSlider* softMouseY = nullptr;
    QGraphicsLineItem* crossHair[4] = {nullptr, nullptr, nullptr, nullptr};
    QPoint crossedPixel{-1, -1};

    // ---- grids ----
    bool gridOn = false;
    GridType gridType = CrossGrid;
    bool gridGeometryDirty = false, gridVisibilityDirty = false, gridHideAll = false;
    QToolButton* gridButton = nullptr;
    QAction* gridActions[4] = {nullptr, nullptr, nullptr, nullptr};  // by GridType
    QGraphicsLineItem* plusLines[2] = {nullptr, nullptr};
    QGraphicsLineItem* crossLines[2] = {nullptr, nullptr};
    QList<QGraphicsLineItem*> gridLines, fineGridLines;

    // ---- replay ----
    std::atomic<bool> replayOn{false};  // live frames are dropped meanwhile
    ReplayRange replay;
    uint64_t streamBufferCount = 0;
    uint32_t lastAcquiredFrameIndex = 0;
    uint32_t currentReplayFrameIndex = 0;
    bool printSteps = false;
    double replayRate = 25.0;
    int autoReplayState = 0;
    QSlider* replaySlider = nullptr;
    QAction* replaySliderAction = nullptr;
    QDoubleSpinBox* replayRateBox = nullptr;
    QTimeLine timeLine;
    QStatusBar* replayStatusBar = nullptr;

    // ---- field correction ----
    std::atomic<bool> prnuOn{false}, dsnuOn{false};
    std::mutex fieldMutex;  // the arrays, against the delivering thread's correction
    std::unique_ptr<double[]> darkField, flatField;
    uint64_t fieldSamples = 0;  // values in each array
    VN_FieldCalibrationParams calibration;
    QToolButton* darkButton = nullptr;
    QToolButton* flatButton = nullptr;

    // ---- saving and recording ----
    QString pictureFileName;
    int sampleAlignment = 0;
    std::atomic<bool> recording{false};
    std::mutex recorderMutex;  // a frame recorded against a stop
    VNVideoRecorder recorder;

    // ---- hex mode ----
    bool firstHexData = true;
    // A frame handed from a stream thread to a hex view and not shown yet.
    std::atomic<bool> hexInFlight{false};
    // Counts the frames a delivering thread hands to the GUI thread (a
    // release there, an acquire where the GUI thread takes one), so that what
    // the delivering thread wrote is seen to come before what the GUI thread
    // reads also by tools that do not see into Qt's event queue.
    std::atomic<unsigned> handOver{0};
    void handOut() { handOver.fetch_add(1, std::memory_order_release); }
    void takeOver() const { (void)handOver.load(std::memory_order_acquire); }
    std::atomic<int> hexIndex{0};  // the entry the hex view shows next
    // A stream thread's copy of a frame's bytes for the document view and the
    // entry they came from, written before handOut and read after takeOver.
    QByteArray hexQuillBytes;
    int hexQuillIndex = 0;
    // The bytes the hex view shows (GUI thread): the probe reads them in hex
    // mode, since the entry they came from may be refilled meanwhile.
    QByteArray hexShownBytes;
    QHexDocument* hexDocument = nullptr;

    bool disconnected = false;
    QList<QAction*> acquisitionActions;
};

#endif
