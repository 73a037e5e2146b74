// The desktop program's model of one camera found on a grabber's links: it
// opens and closes the camera, creates its stream with library-allocated or
// application-owned buffers, starts and stops acquisition, delivers every
// frame (throttled, counted, copied for the GUI thread or handed to direct
// listeners), is the parameter model of the camera's features and serves the
// camera-simulator board's video source.
//
// Threads: the GUI thread builds and drives the model. The frame callbacks
// run on the library's stream threads: they only throttle, try-lock, copy and
// hand over; the state change reaches the GUI as a queued signal. A model
// that the library can still call is never destroyed under a running
// delivery: the callbacks find the model through a registry of live models
// and deliver under the model's delivery lock, which the destructor waits for.
#ifndef ZANDREL_CAMERAMODEL_H
#define ZANDREL_CAMERAMODEL_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include <vector>
#include <set>

#include "VNFGCameraInfo.h"
#include "VNFGLib.h"
#include "VNFGLibStream.h"
#include "PictureWindowModel.h"
#include "VORN_ParameterModel.h"

class GrabberModel;
struct _VN_CXPEVENT_PACK;

// The settings a camera model reads when it is built. The GUI settings
// stores belong to the GUI thread: a model built on the scan thread takes
// the values its grabber model read there.
struct CameraModelSettings {
    int strategy = 1;
    bool extendedCallback = false;
    long long minimumCallbackPeriod = 0;
    int directFrameProcessing = 0;
    static CameraModelSettings Read();
};

// The camera's features as the parameter forms see them: the form's
// name-only read is the camera's feature, while a picture window's name-only
// read follows the window's parameter source.
class CameraParameterModel : public VORN_ParameterModel {
public:
    QVariant GetParameter(const QString& name) final { return GetCameraParameter(name); }

protected:
    ~CameraParameterModel() = default;
    virtual QVariant GetCameraParameter(const QString& name) = 0;
};

class CameraModel : public PictureWindowModel, public CameraParameterModel {
    Q_OBJECT
public:
    using PictureWindowModel::GetParameter;

    enum FrameBufferManagementStrategy { CyclicContinious = 0, ApplicationManagedQueue = 1 };

    // How a start sets up its stream.
    enum class StartPath { Cyclic, ApplicationManaged, NoStream };
    struct StartDecision {
        StartPath path = StartPath::NoStream;
        bool frameStart = false;          // frame-start callbacks asked for
        bool switchToQueued = false;      // the strategy becomes 1 for good
        bool frameStartUnsupported = false;
    };
    // The start's decision from "FrameStartCallbacks" (F), the firmware's
    // frame-start capability (C) and the strategy.
    static StartDecision DecideStart(int64_t frameStartCallbacks, int64_t frameStartCapable, int strategy);

    // The buffer layout of the application-managed path: payload L rounded up
    // to the increment factor K (0 taken as 1), plus the size difference D
    // (a negative D counts as 0); false when the total overflows.
    struct BufferLayout {
        uint64_t bufferSize = 0;
        uint64_t total = 0;
    };
    static bool ComputeBufferLayout(uint64_t payload, uint64_t increment, int64_t sizeDiff, int64_t buffers,
                                    BufferLayout& layout);

    // Free physical memory in bytes; tests replace it.
    static uint64_t (*availablePhysicalMemory)();

    CameraModel(CAMHANDLE camera, GrabberModel* grabber, int cameraIndex);
    ~CameraModel() override;

    // ---- open, start, stop ----
    bool Open(const QString& cameraXml, const QString& secondText = QString());
    bool Close();
    bool Start(uint32_t frames);
    // Why the last Start failed: the library's reason and status where a
    // library call refused it; empty after a successful start.
    QString StartFailureReason() const { return m_startFailure; }
    bool Pause(bool pause);
    bool ReleaseStream();
    bool IsOpen() const;

    CAMHANDLE GetCameraHandle() const { return m_camera; }
    STREAM_HANDLE GetStreamHandle() const { return m_stream; }
    int GetCameraIndex() const { return m_cameraIndex; }
    int GetStrategy() const { return m_strategy; }
    // A copy: a scan on the scan thread refreshes the information.
    VNFGCAMERA_INFO2 GetCameraInfo() const;
    // Written by whichever thread refreshed the information last.
    std::atomic<FGSTATUS> infoStatus{static_cast<FGSTATUS>(0)};

    // ---- frame source ----
    bool GetSourceFlag() override;
    bool IsVideoSource() override;
    uint32_t GetFrameIndex() override;
    double GetActualFrameRate() override;
    bool SetParameter(int source, const QString& name, const QVariant& value) override;
    QVariant GetParameter(int source, const QString& name) override;
    bool GetPixelFormat(int source, _VIDEO_PIXELIF* pixelInterface, int* numeric) override;
    const void* GetFramePointer(int frameIndex) override;
    uint64_t GetFramesInStream() override;
    QString GetSourceName() override;
    QString GetDisplayName() override;
    void SetState(int newState) override;
    // The picture window stops its source as the program does.
    bool StopAcquisition() override { return Stop(); }

    // Runs `action` (a stop, or a write that may stop the camera) with the
    // buffers handed back meanwhile held; queues them after it. Its result.
    bool HoldingRequeues(const std::function<bool()>& action);

    // The state and the frame counter as the stream thread left them.
    int GetState() const { return __atomic_load_n(&state, __ATOMIC_ACQUIRE); }
    uint64_t GetFrameCounter() const { return __atomic_load_n(&frameCounter, __ATOMIC_ACQUIRE); }

    // ---- parameter model (camera features) ----
    int GetParameterDefinitions() override;
    bool SetParameter(const QString& name, const QVariant& value) override;
    QVariant GetCameraParameter(const QString& name) override;
    bool SaveParameterInHistory(const QString& name, const QVariant& value) override;
    bool GetPixelFormat(_VIDEO_PIXELIF* pixelInterface, int* numeric) override;
    bool Stop();  // the camera stops when it is open
    int InvalidateParameters() override;
    int GetLoadedConfigurationParameters(VORN::NodesHistory& history) override;

    // ---- video source of the camera-simulator board ----
    int GetVideoSourceType();
    FGSTATUS SetVideoSourceType(int type);
    int GetVideoSourceFileType();
    FGSTATUS SetVideoSourceFileType(int type);
    int64_t GetVideoSourcePatternType();
    FGSTATUS SetVideoSourcePatternType(int type);
    void GetVideoSourcePatternValues(uint16_t& v1, uint16_t& v2, uint16_t& v3, uint16_t& v4);
    FGSTATUS SetVideoSourcePatternValues(uint16_t v1, uint16_t v2, uint16_t v3, uint16_t v4);
    QString GetSourceFilePath();
    void SetSourceFilePath(const QString& path);
    QString GetSourceFolderPath();
    void SetSourceFolderPath(const QString& path);
    int GetVideoSourceFileCount();
    bool InitBufferData();
    static const char* VideoSourceFileExtension(int fileType);

    // ---- other camera operations ----
    QByteArray ReadRegister(uint32_t address, uint32_t length);
    uint32_t WriteRegister(uint32_t address, uint32_t length, const QByteArray& data);
    void GenerateCxpEvent(const _VN_CXPEVENT_PACK* pack);
    bool LoadCameraConfiguration(const QString& xmlFile, const QString& valuesFile);
    void UpdateCameraInfo();

    // ---- device events handed on by the grabber model ----
    void OnHeartbeat(const _VNDEVICE_EVENT* record);
    void OnCxp2Event(const _VNDEVICE_EVENT* record);

    // A delivered frame of the cyclic strategy, as its camera callback hands
    // it on: rate, state 2, the copy for the GUI thread when a window reads
    // copies, and the direct listeners (the frame path's benchmark drives it).
    void DeliverStreamFrame(const void* frame, uint32_t size, uint32_t index, double rate);

    // ---- the library's callbacks (public so that tests can raise them) ----
    static void CameraCallbackImpl(void* context, STREAM_HANDLE stream);
    static void StreamBufferCallbackEntry(STREAM_BUFFER_HANDLE buffer, void* context);
    static void StreamBufferCallbackExEntry(StreamBufferCallbackInfo* info);
    static void CameraParameterCallback(void* context, const NodeDescriptor* descriptor, int flag);

signals:
    void stateChanged(CameraModel* pCamera);
    void parametersInvalidated(CameraModel* pCamera);
    void heartBeat(qlonglong timeStamp);
    void cxp2Event(uchar tag, QByteArray payLoad);

private:
    // The start itself; a failure leaves its reason in m_startFailure.
    bool StartStream(uint32_t frames);
    QString LibraryRefusal(FGSTATUS status) const;
    // Ends a start that failed at `step`: an error system message names the
    // step, and the start's reason is the step followed by the library's
    // refusal when the library refused it (`status` not FGSTATUS_OK). False.
    bool StartFailed(const char* function, const QString& step, FGSTATUS status = FGSTATUS_OK);
    struct CameraCallbackRecord {
        uint32_t frameSize = 0;
        uint32_t frameIndex = 0;
        double frameRate = 0;
        const void* frame = nullptr;
        int state = 0;
    };
    void DeliverFrame(const CameraCallbackRecord& record);
    void CopyFrame(const CameraCallbackRecord& record);
    void StreamBufferCallback(const StreamBufferCallbackInfo* info);
    void OnCameraParameterCallback(const NodeDescriptor* descriptor, int flag);
    void NotifyParameterListenners(const NodeDescriptor* descriptor, int flag);
    bool StartApplicationManaged(int buffers, bool frameStart, uint64_t limit, uint64_t available, int percent,
                                 int64_t sizeDiff);
    static void* AlignedMalloc(uint64_t size, uint64_t alignment);

    // The delivery lock of a live model, or null once it is going away; the
    // caller delivers while holding the returned lock.
    static std::unique_lock<std::mutex> EnterDelivery(void* context);

    CAMHANDLE m_camera;
    STREAM_HANDLE m_stream = 0xFFFFFFFFu;
    GrabberModel* m_grabber;
    int m_cameraIndex;
    VNFGCAMERA_INFO2 m_info{};
    // Guards the camera information: the user ID text changes on the
    // library's thread, a scan on the scan thread refreshes all of it.
    mutable std::mutex m_userIdMutex;
    int m_strategy = ApplicationManagedQueue;
    bool m_extendedCallback = false;
    void* m_singleBlock = nullptr;
    std::map<STREAM_BUFFER_HANDLE, void*> m_buffers;
    std::atomic<bool> m_firstFrame{false};
    uint64_t m_rxFrameCounterAddress = 0;
    bool m_singleAllocation = false;
    std::atomic<bool> m_open{false};  // opened on the open thread, read on the GUI thread

    size_t m_frameCopySize = 0;
    std::mutex m_deliveryMutex;
    QString m_startFailure;

    // A buffer goes back to the input queue when its frame was handled; the
    // library refuses that (and logs the refusal) while the camera stops, so
    // a buffer handed over during a stop is kept and queued after it.
    void Requeue(STREAM_BUFFER_HANDLE buffer);
    bool StopHoldingRequeues();
    std::mutex m_requeueMutex;
    bool m_stopping = false;                       // under m_requeueMutex
    std::vector<STREAM_BUFFER_HANDLE> m_heldBuffers;  // under m_requeueMutex
};

#endif
