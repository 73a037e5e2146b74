// The live picture of one frame source. Frames arrive directly on the
// stream thread (acceptNewFrame, when the model's directListeners is set) or
// as the model's copy on the GUI thread (on_newPictureFrame); either way the
// window drops frames that come within the minimum period (40 ms by default)
// or find the pixmap builder busy, copies, corrects and converts the rest on
// the delivering thread (through the value window of its span widget),
// builds the pixmap on its builder thread and shows it on the GUI thread.
//     auto* sub = new PictureMdiSubWindow;
//     auto* window = new PictureWindow(model, sub, true);
//     if (!window->initialized) { delete sub; ... }
// Its tool bars reach the viewing tools (zoom, soft mouse, grids, histogram),
// hex mode, replay of the stream's buffers, field correction and recording;
// the GUI program's menus call the public operations below. Disconnect()
// stops the source, unregisters the window (waiting out a delivery in
// progress) and ends the builder thread.
#ifndef VORNGUI_PICTURE_PICTUREWINDOW_H
#define VORNGUI_PICTURE_PICTUREWINDOW_H

#include <QWidget>

#include <atomic>

#include "ImageParameters.h"
#include "PictureWindowModel.h"

class QLabel;
class QStatusBar;
class SteadyStatusLabel;
class PictureWindow_Pimpl;
struct Ui_PictureWindow;
class VNSpanWidget;
class HistogramDialog;

class PictureWindow : public QWidget, public PictureWindowModel::Listenner {
    Q_OBJECT
    friend class PictureWindow_Pimpl;

public:
    PictureWindow(PictureWindowModel& model, QWidget* parent, bool fitParent);
    ~PictureWindow() override;

    void newPictureFrame(const void* frame) override;
    void acceptNewFrame(const void* frame) override;
    virtual void setAutonomousModeEnabled(bool enabled);

    PictureWindowModel& GetPictureWindowModel() const { return m_model; }
    // True when the source's image parameters still equal those in use.
    bool VerifyImageParameters() const;
    // A check for test patterns: true when the byte at `offset` of a
    // rendering buffer repeats every shown row width (in bytes of one
    // component) to the buffer's end.
    bool PerformHorizontalPatternCheck(unsigned char* buffer, int offset) const;
    const ImageParameters& imageParameters() const;
    // The picture shown last (a null image before the first one).
    QImage shownImage() const;
    // Frames that passed the intake rule so far.
    quint64 acceptedFrameCount() const;
    Ui_PictureWindow* form() const { return ui; }
    VNSpanWidget* spanWidget() const;
    HistogramDialog* histogramDialog() const;
    QStatusBar* statusBar() const { return m_StatusBar; }
    QLabel* pixelInfoLabel() const;
    QLabel* frameNumberLabel() const;
    QLabel* frameRateLabel() const;
    // The dark- and flat-field values (null before a calibration or load).
    const double* darkField() const;
    const double* flatField() const;

    // Tool bar additions of the GUI program; actions whose property
    // "IsAcquisitionAction" is true are hidden while replay mode is on.
    void AddToolbarAction(QAction* action);
    void AddToolbarSeparator();
    void RemoveAcquisitionActions();

    bool Disconnect();
    bool IsDisconnected() const { return m_disconnected; }
    void fitImageSize();

    // Zoom.
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    void ZoomFit();
    void PostZoomActions();

    // Saving.
    bool RequiresStopToSaveFrame() const;
    void SavePicture();
    void DoSavePicture();
    void SaveRawFile();
    void DoSaveRawFile(const void* data, long long length);
    void DoSaveTXTNumbers(const void* data, long long length);
    bool StartVideoRecording();
    void StopVideoRecording();
    bool RecordVideoFrame(const void* frame);
    void SaveVideoBuffer();
    void DoSaveVideoBuffer();

    // Replay.
    void InitReplayData();
    void AutoReplayBuffer();
    bool IsReplayMode() const;

    // Field correction.
    void AssembleFieldCorrectionActions();
    void SaveFieldCalibrationAsTif(const double* data);
    void LoadFieldCalibrationFromTif(int type, const double* data);

    // Hex mode: byte offsets of the raw frame and pixels.
    QPoint pointFromByteOffset(long long offset) const;
    long long byteOffsetFromPoint(QPoint point) const;

    void UpdateCrossedPixelPos(const QPoint* point);
    void UpdateStatusBar();
    // The probe, counter, rate and frame-number texts follow the shown
    // pictures at most once per this period (milliseconds, 0 for every
    // picture); the refresh shows the latest values.
    static int& frameTextsPeriodMs();
    void RenderCurrentFrame();

    bool initialized = false;

signals:
    void autoReplayStep();
    void autoReplayFinished();
    void doRenderHex();
    void doRenderHexQuill();

public slots:
    void on_newPictureFrame();
    void on_newPictureBuffer(const void* frame);
    void on_pixmapReady(void* record);
    void postFitImageSize();

    void on_actionZoomIn_triggered();
    void on_actionZoomOut_triggered();
    void on_actionZoomReset_triggered();
    void on_actionZoomFit_triggered();
    void on_pushButtonZoom100Clicked(bool);
    void on_ZoomSliderValueChanged(int power);
    void AdjustSoftMouseContainers();
    void SyncSoftMouseScrollShifts();
    void on_actionSoft_Mouse_toggled(bool on);
    void on_horizontalSliderSoftMouseX_valueChanged(int value);
    void on_verticalSliderSoftMouseY_valueChanged(int value);
    void on_actionCrossGridTriggered(bool on);
    void on_actionPlusGridTriggered(bool on);
    void on_actionGridTriggered(bool on);
    void on_actionFineGridTriggered(bool on);
    void on_actionGridEnableTriggered(bool on);
    void on_graphicsViewMouseMoved(QPoint position);
    void on_graphicsHorizontalScrollChanged(int value);
    void on_graphicsVerticalScrollChanged(int value);
    void on_actionHistogram_triggered(bool on);
    void on_histogram_dialog_closed();

    void on_actionReplayMode_triggered(bool on);
    void on_actionReplayMode_toggled(bool);
    void showReplayFrame(int position);
    void on_actionPlay_triggered();
    void on_actionStop_triggered();
    void on_actionPrevFrame_triggered();
    void on_actionNextFrame_triggered();
    void on_actionJump_to_first_triggered();
    void on_actionJump_to_last_triggered();
    void on_actionActionLooping_toggled(bool on);
    void on_changeReplayFPS(double fps);
    void on_autoReplayStep();

    void on_actionPRNU_triggered(bool on);
    void on_actionDSNU_triggered(bool on);
    void on_actionEnable_PRNU_triggered(bool on);
    void on_actionEnable_DSNU_triggered(bool on);
    void on_actionCalibrate_DSNU_triggered();
    void on_actionCalibrate_PRNU_triggered();
    void on_actionSaveDarkFieldCalibration();
    void on_actionSaveFlatFieldCalibration();
    void on_actionLoadDarkFieldCalibration();
    void on_actionLoadFlatFieldCalibration();

    void on_actionActionRecordStream_triggered(bool on);

    void on_actionHex_toggled(bool on);
    void on_DoRenderHex();
    void on_DoRenderHexQuill();
    void on_hexEditMouseAddressChanged(qint64 address);
    void on_hexScrollPosChanged(QPoint, QPoint);
    void on_RangeSliderValueChanged(int lower, int upper);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void initialize();
    void connectActions();
    void takeFrame(const void* frame);
    void RenderFrame(int entry, const void* frame);
    void RenderPicture(int entry, const void* frame);
    void RenderHex(int entry, const void* frame);
    void RenderHexQuill(int entry, const void* frame);
    void ShowHexQuill(const QByteArray& bytes, int entry);
    bool checkBufferSizeExceeds4GB() const;
    // With the recorder's lock held: a frame the recorder could not write
    // ends the recording.
    void EndFailedRecording();
    void ScheduleFrameTexts();
    void ShowFrameTexts();

    PictureWindowModel& m_model;
    PictureWindow_Pimpl* m_pPimpl;
    Ui_PictureWindow* ui;
    QStatusBar* m_StatusBar = nullptr;
    SteadyStatusLabel* m_pFrameRateLabel = nullptr;
    SteadyStatusLabel* m_pFrameCounterLabel = nullptr;
    QWidget* m_pParent;
    bool m_fitParent;
    QSize m_fittedSize;
    std::atomic<bool> m_disconnected{false};  // read by the delivering thread
};

// The frame-rate text of a setting's format: used only when it holds exactly
// one floating-point conversion (and no other), else the default "%.2f".
QString PictureWindowFrameRateText(const QByteArray& format, double rate);

#endif
