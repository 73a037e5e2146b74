// A frame source of picture windows, implemented by the GUI program over one
// camera stream. A window takes frames one of two ways, chosen by the model
// before the window is built (`directListeners`):
//  - direct: the model calls DeliverToListeners(buffer) on its stream thread
//    for every frame; each registered window's acceptNewFrame throttles and
//    copies it before the call returns (the buffer is re-queued afterwards);
//  - copies: the model try-locks frameMutex (skipping the frame when busy),
//    copies the frame into frameCopy (realloc; null on failure), sets
//    frameIndex, unlocks and emits newPictureFrame(); the window takes the
//    copy on the GUI thread under a try-lock.
// The listener set is guarded: a window that unregisters waits out a
// delivery in progress, so it can be deleted right afterwards.
#ifndef VORNGUI_PICTURE_PICTUREWINDOWMODEL_H
#define VORNGUI_PICTURE_PICTUREWINDOWMODEL_H

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "VideoPixelIF.h"

class PictureWindowModel : public QObject {
    Q_OBJECT

public:
    // A window that takes frames straight from the stream thread.
    class Listenner {
    public:
        virtual void newPictureFrame(const void* frame) = 0;
        virtual void acceptNewFrame(const void* frame) = 0;

    protected:
        ~Listenner() = default;
    };

    explicit PictureWindowModel(QObject* parent = nullptr) : QObject(parent) {}

    // A boolean property of the source; the library never asks it.
    virtual bool GetSourceFlag() = 0;
    // The source sends frames itself (a video or simulator source).
    virtual bool IsVideoSource() = 0;
    // Index of the latest delivered frame; all ones when none.
    virtual uint32_t GetFrameIndex() = 0;
    virtual double GetActualFrameRate() = 0;
    // Source 1 is the grabber, 0 the camera.
    virtual bool SetParameter(int source, const QString& name, const QVariant& value) = 0;
    // An invalid QVariant when the feature does not exist.
    virtual QVariant GetParameter(int source, const QString& name) = 0;
    // The feature of the parameter source.
    virtual QVariant GetParameter(const QString& name) { return GetParameter(parameterSource, name); }
    // The pixel-interface record and the pixel-format code; the source is not
    // used. Null outputs are allowed.
    virtual bool GetPixelFormat(int source, _VIDEO_PIXELIF* pixelInterface, int* code) = 0;
    // Stops the source.
    virtual bool StopAcquisition() = 0;
    // The stream buffer of that index; null when there is none.
    virtual const void* GetFramePointer(int index) = 0;
    virtual uint64_t GetFramesInStream() = 0;
    // The source's own name text.
    virtual QString GetSourceName() = 0;
    virtual QString GetDisplayName() = 0;
    // Stores the acquisition state (0 stopped, 2 receiving frames).
    virtual void SetState(int newState) = 0;

    // Registration of direct listeners (GUI thread). Unregistering returns
    // only when no delivery is calling the listener any more.
    void RegisterListenner(Listenner* listenner) {
        std::lock_guard<std::mutex> lock(listenersMutex);
        listeners.insert(listenner);
    }
    void UnregisterListenner(Listenner* listenner) {
        std::lock_guard<std::mutex> lock(listenersMutex);
        listeners.erase(listenner);
    }
    // Hands one frame to every registered listener (the stream thread).
    void DeliverToListeners(const void* frame) {
        std::lock_guard<std::mutex> lock(listenersMutex);
        for (Listenner* l : listeners) l->acceptNewFrame(frame);
    }

    QMutex frameMutex;                   // guards frameCopy and frameIndex
    void* frameCopy = nullptr;           // the last copied frame (realloc)
    bool copyEveryFrame = true;          // every delivered frame is copied in full
    bool requeueBuffers = true;          // application buffers go back to the queue
    int64_t minimumCallbackPeriod = 0;   // ms; 0: no throttling in the model
    QElapsedTimer callbackTimer;
    uint32_t frameIndex = 0;
    // Written by the stream thread, read by the windows on the GUI thread:
    // both sides use atomic loads and stores (__atomic_load_n, ...).
    uint64_t frameCounter = 0;           // frames received since the start
    double lastFrameRate = 0.0;
    int parameterSource = 1;             // of the name-only GetParameter
    std::set<Listenner*> listeners;      // guarded by listenersMutex
    std::mutex listenersMutex;
    int directListeners = 0;             // non-zero: windows register as listeners
    int state = -1;                      // 0 stopped, 2 receiving, 5 closed
    int sourceIndex = 0;                 // the camera index

signals:
    void newPictureFrame();
    void newPictureBuffer(const void* buffer);
    void SourceIndexChanged(int index);
};

#endif
