// The desktop program's model of one grabber device (one board of the device
// scan): it owns the grabber library's handle, opens and closes the device,
// turns its status into texts, keeps up to 16 camera models in the slots of
// the last camera scan, is the parameter model of the grabber's features with
// the parameter histories of the grabber and of every camera slot, offers the
// firmware, I2C, register and address-range services, and hands the
// library's parameter, aux and device-event callbacks on to its listeners.
//
// Threads: the GUI thread builds, opens, closes and drives the model. Device
// events are copied on the library's thread and handled on the GUI thread in
// arrival order; heartbeats travel there as 20-byte records through a
// SOCK_SEQPACKET socket pair, and a heartbeat that finds the pair full is
// dropped and counted instead of blocking the library.
#ifndef ZANDREL_GRABBERMODEL_H
#define ZANDREL_GRABBERMODEL_H

#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "GrabberListenners.h"
#include "ParameterHistoryRecord.h"
#include "VNFGLib.h"
#include "VNFGLibBoardAccess.h"
#include "VORN_ParameterModel.h"

class CameraModel;
struct _update_status_hw;

// The size of a heartbeat record: event id, camera handle, master host
// connection id and the 64-bit camera time.
constexpr int kHeartbeatRecordSize = 20;

class GrabberModel : public QObject, public VORN_ParameterModel {
    Q_OBJECT
public:
    GrabberModel(quint32 productId, int deviceIndex, bool serviceMode);
    ~GrabberModel() override;

    // ---- identity and status ----
    QString GetDescriptionString() const;
    QString GetPciAddressString() const;
    QString GetDeviceStatusString() const;
    QString GetStateString() const;
    QString GetSoftwareStatusString() const;

    FGHANDLE GetHandle() const { return m_handle; }
    bool IsOpen() const { return m_handle != INVALID_FGHANDLE; }
    int GetDeviceIndex() const { return m_deviceIndex; }
    const VN_DEVICE_INFO& GetDeviceInfo() const { return m_deviceInfo; }
    bool IsGrabber() const { return m_grabberRole; }
    bool IsCoaXPressImpCapable() const { return m_coaxpressCapable; }
    bool IsGenerator() const { return m_generatorRole; }
    bool IsVirtualDevice() const { return m_virtualDevice; }
    bool IsServiceMode() const { return m_serviceMode; }
    int GetFilesNumber() const { return m_filesNumber; }
    // The camera models' settings as read on the GUI thread by the last open.
    const CameraModelSettings& GetCameraModelSettings() const { return m_cameraModelSettings; }
    void SetFilesNumber(int filesNumber) { m_filesNumber = filesNumber; }
    int trayTemperatureState = 0;

    // ---- open and close ----
    bool Open(const QString& projectFile);
    // The same, with `projectText` applied as the project file's content
    // (read once by the program, which looked into it first).
    bool Open(const QString& projectFile, const std::string& projectText);
    // Why the last Open failed, as the library tells it (a refused project
    // file is named in it); empty after an open that succeeded or when the
    // library kept no reason.
    QString OpenFailure() const { return m_openFailure; }
    bool Close();
    void CloseAllCameras();
    void CloseCamera(CameraModel* camera);

    // ---- listeners ----
    void RegisterParameterListenner(GrabberParameterListenner* listenner);
    void UnregisterParameterListenner(GrabberParameterListenner* listenner);
    // True while the listeners are given the report of "CameraSelector" that
    // this model's own write of it by name caused: a camera was chosen. The
    // library also moves "CameraSelector" whenever it reaches one camera's copy
    // of a per-camera feature (the monitor and stream threads, the pages'
    // reads); those reports are no choice and leave this false.
    bool ReportsCameraChoice() const { return m_reportingCameraChoice; }
    using VORN_ParameterModel::RegisterParameterListenner;
    using VORN_ParameterModel::UnregisterParameterListenner;
    std::set<GrabberAuxListenner*> auxListenners;
    std::set<GrabberDeviceEventListenner*> deviceEventListenners;
    // Insert and erase a device-event listener under the lock that the
    // library's event thread holds while it calls the listeners: once the
    // erase returns, no call to the listener runs or follows.
    void AddDeviceEventListenner(GrabberDeviceEventListenner* listenner);
    void RemoveDeviceEventListenner(GrabberDeviceEventListenner* listenner);

    // ---- the library's callbacks (public so that tests can raise them) ----
    static void ParameterCallbackEntry(void* context, const NodeDescriptor* descriptor, int flag);
    static void AuxCallbackEntry(VNFG_AUX_DATA* auxData, void* context);
    static void DeviceEventEntry(void* context, _VNDEVICE_EVENT* event);

    // ---- heartbeat hand-over ----
    void SendHeartbeatToCameraModel(const _VNDEVICE_EVENT* record);
    bool HasHeartbeatPath() const { return static_cast<bool>(m_heartbeatConnection); }
    // Heartbeats dropped because the hand-over was full.
    uint64_t DroppedHeartbeats() const { return m_droppedHeartbeats.load(); }

    // ---- parameter model (grabber features) ----
    int GetParameterDefinitions() override;
    bool SetParameter(const QString& name, const QVariant& value) override;
    QVariant GetParameter(const QString& name) override;
    bool SaveParameterInHistory(const QString& name, const QVariant& value) override;
    bool GetPixelFormat(_VIDEO_PIXELIF* pixelInterface, int* numeric) override;
    int InvalidateParameters() override;
    int GetLoadedConfigurationParameters(VORN::NodesHistory& history) override;

    // ---- parameters with kind and camera index ----
    bool SetParameter(unsigned kind, const QString& name, const QVariant& value, bool save, int cameraIndex);
    QVariant GetParameter(const QString& name, unsigned kind, int cameraIndex);
    QVariant GetPerCameraParameter(CAMHANDLE camera, const QString& name);
    bool GetPixelFormat(unsigned kind, _VIDEO_PIXELIF* pixelInterface, int* numeric);
    bool SaveParameterInHistory(unsigned kind, int cameraIndex, const QString& name, const QVariant& value);
    void SetParameterHistory(unsigned kind, int cameraIndex, const QSet<QString>& set);
    const QSet<QString>* GetParameterHistorySet(unsigned kind, int cameraIndex) const;
    ParameterHistory& GetParameterHistory(unsigned kind, int cameraIndex);
    std::string GetLastErrorDescription(int handleKind);
    // The reason of the last failure of the camera in a slot (kind 0), so
    // that a write reports its own camera's reason, not the last opened one's.
    std::string GetLastErrorDescription(int handleKind, int cameraIndex);

    // ---- cameras ----
    int CamerasScan(bool& retainOpenCameras, bool emitNewCameraSet);
    bool OpenCamera(int index, const QString& cameraXml, const QString& secondText);
    bool Start(uint32_t frames, CameraModel* camera);
    bool StartCamera(CameraModel* camera, uint32_t frames);
    bool Stop(CameraModel* camera);
    bool Pause(bool pause, CameraModel* camera);
    CameraModel* GetCamera(int index);
    CameraModel* GetCamera(uint32_t cameraHandle);
    uint32_t GetCameraHandle(int index);
    uint32_t GetLastOpenCameraHandle();
    int OpenCamerasCount();
    int GetDetectedCameras() const { return m_detectedCameras; }
    int GetSelectedCamera() const { return m_selectedCamera; }
    int64_t GetMaxCameras() const { return m_maxCameras; }
    bool MonitorConnectedCameras(bool on);
    bool ServiceMonitorPoCXP(bool on);
    bool GetCameraConfiguration(int index, QByteArray& xml, bool& zipped);

    // ---- firmware, I2C, registers, address ranges ----
    // Checks an update file against the board; a refused file gets the
    // error box, and `reason`, when given, receives the box's text.
    bool CheckUpdateFile(const QString& path, uint16_t& fileMinor, uint16_t& fileMajor, uint32_t& fileThird,
                         uint32_t& fileBuildTime, bool allowBoardMismatch, QString* reason = nullptr);
    bool GetCurentFirmware(uint16_t& minor, uint16_t& major, uint32_t& third, uint32_t& buildTime);
    // `status`, when given, receives the library's status of the write.
    bool UpdateFirmware(const QString& path, VNFG_FirmwareProgressCallback callback, void* context,
                        FGSTATUS* status = nullptr);
    bool ExportFirmware(const QString& path, VNFG_FirmwareProgressCallback callback, void* context);
    QByteArray ReadI2C(int controller, uint32_t deviceAddress, uint8_t reg, uint16_t length);
    FGSTATUS AddFilteredRange(const VNFG_FilteredRange& range);
    FGSTATUS RemoveFilteredRange(int bar, int64_t start);
    FGSTATUS GetCurrentFilteredRanges(std::vector<VNFG_FilteredRange>& ranges);
    FGSTATUS ClearFilteredRanges();
    bool CameraReadReg(uint32_t address, void* buffer, uint32_t size);
    bool CameraWriteReg(uint32_t address, void* buffer, uint32_t size);
    void WatchCounter(const std::string& counter, std::array<uint64_t, 16>& states, const NodeDescriptor* descriptor,
                      int64_t value);

    // The message box of a rejected update file; tests replace it.
    static void (*firmwareFileErrorBox)(const QString& text);

signals:
    // A feature's value was written and recorded for the project (the page
    // ticks it "Save"): the project has unsaved work.
    void keptParametersChanged();
    void newCameraSet();
    void newCameraOpen(int index);
    void newCameraOpen2(CameraModel* pCamera);
    void cameraClosed(int index);
    void cameraClosed2(CameraModel* pCamera);
    void cameraStateChanged(CameraModel* pCamera);
    void cameraStartRequest(CameraModel* pCamera);
    void stateChanged(GrabberModel* pGrabber, int newState);
    void startRequest();
    void deviceStateChanged(GrabberModel* pGrabber);
    void firmwareUpdateReuired();
    void deviceIncompatiblePCI(GrabberModel* pGrabber);
    void deviceIncompatibleFirmware(GrabberModel* pGrabber);
    void heartbeatEvent(qulonglong camHandle);

public slots:
    void handleSigHearbeat(int socket);

private slots:
    void onCameraStateChanged(CameraModel* pCamera);

private:
    // A camera feature written; a frame size or pixel format with the camera
    // model's handed-back buffers held through the write.
    FGSTATUS WriteCameraFeature(CAMHANDLE camera, const QString& name, const char* feature, const void* value);
    bool OpenWith(const QString& projectFile, const std::string* projectText);
    void ReportClosed(const char* function) const;
    void HandleDeviceEvent(const QByteArray& record);
    void OnParameterCallback(const NodeDescriptor* descriptor, int flag);
    void DispatchParameterReport(const NodeDescriptor* descriptor, int flag, bool cameraChoice);
    ParameterHistory& HistoryList(unsigned kind, int cameraIndex);

    QRecursiveMutex m_parameterMutex;
    int m_deviceIndex;
    VN_DEVICE_INFO m_deviceInfo{};
    int m_heartbeatFds[2] = {-1, -1};
    QSocketNotifier* m_heartbeatNotifier = nullptr;
    QMetaObject::Connection m_heartbeatConnection;
    std::atomic<uint64_t> m_droppedHeartbeats{0};
    FGHANDLE m_handle = INVALID_FGHANDLE;
    QString m_openFailure;
    ParameterHistory m_grabberHistory;
    QSet<QString> m_grabberHistorySet;
    CameraModel* m_cameras[kCameraSlots] = {};
    // Guards the camera slots against the library threads' look-ups.
    mutable QMutex m_slotsMutex;
    int m_detectedCameras = 0;
    int m_selectedCamera = -1;
    int64_t m_maxCameras = 0;
    bool m_grabberRole = false;
    bool m_coaxpressCapable = false;
    bool m_generatorRole = false;
    bool m_virtualDevice = false;
    ParameterHistory m_cameraHistory[kCameraSlots];
    QSet<QString> m_cameraHistorySet[kCameraSlots];
    std::set<GrabberParameterListenner*> m_parameterListenners;
    // The thread that writes "CameraSelector" by name through this model (null
    // when none), and whether the report being dispatched is that write's.
    std::atomic<Qt::HANDLE> m_cameraSelectorWriter{nullptr};
    bool m_reportingCameraChoice = false;
    int m_filesNumber = 1;
    std::atomic<bool> m_scanInProgress{false};
    bool m_reportErrors = false;
    std::array<uint64_t, 16> m_dropPacketStates{};
    std::array<uint64_t, 16> m_dropFrameStates{};
    std::array<uint64_t, 16> m_crcErrorStates{};
    bool m_useVirtualCameras = true;
    bool m_serviceMode = false;
    std::set<uint32_t> m_reportedCameraHandles;
    // A standard mutex: the thread checker sees its hand-over, which Qt's
    // uninstrumented lock does not show it.
    std::mutex m_deviceEventListennersMutex;
    CameraModelSettings m_cameraModelSettings;
};

#endif
