// The live picture of one frame source. Frames arrive directly on the
// stream thread (acceptNewFrame, when the model's directListeners is set) or
// as the model's copy on the GUI thread (on_newPictureFrame); either way the
// window drops frames that come within the minimum period (40 ms by default)
// or find the pixmap builder busy, copies and converts the rest on the
// delivering thread, builds the pixmap on its builder thread and shows it on
// the GUI thread.
//     auto* sub = new PictureMdiSubWindow;
//     auto* window = new PictureWindow(model, sub, true);
//     if (!window->initialized) { delete sub; ... }
// Disconnect() stops the source, unregisters the window (waiting out a
// delivery in progress) and ends the builder thread.
#ifndef VORNGUI_PICTURE_PICTUREWINDOW_H
#define VORNGUI_PICTURE_PICTUREWINDOW_H

#include <QWidget>

#include <atomic>

#include "ImageParameters.h"
#include "PictureWindowModel.h"

class QLabel;
class QStatusBar;
class PictureWindow_Pimpl;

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
    const ImageParameters& imageParameters() const;
    // The picture shown last (a null image before the first one).
    QImage shownImage() const;
    // Frames that passed the intake rule so far.
    quint64 acceptedFrameCount() const;

    bool Disconnect();
    bool IsDisconnected() const { return m_disconnected; }
    void fitImageSize();

    bool initialized = false;

public slots:
    void on_newPictureFrame();
    void on_newPictureBuffer(const void* frame);
    void on_pixmapReady(void* record);
    void postFitImageSize();

private:
    void initialize();
    void RenderPicture(int entry, const void* frame);
    void UpdateStatusBar();

    PictureWindowModel& m_model;
    PictureWindow_Pimpl* m_pPimpl;
    QStatusBar* m_StatusBar = nullptr;
    QLabel* m_pFrameRateLabel = nullptr;
    QLabel* m_pFrameCounterLabel = nullptr;
    QWidget* m_pParent;
    bool m_fitParent;
    QSize m_fittedSize;
    std::atomic<bool> m_disconnected{false};  // read by the delivering thread
};

// The frame-rate text of a setting's format: used only when it holds exactly
// one floating-point conversion (and no other), else the default "%.2f".
QString PictureWindowFrameRateText(const QByteArray& format, double rate);

#endif
