// The grabber model's feature access: typed reads and writes of grabber and
// camera features, the selector handling, the parameter histories, and the
// routing of the library's parameter callbacks.
#include <QMutexLocker>
#include <QThread>

#include <cstring>
#include <limits>
#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "NodeDescriptorCopy.h"
#include "SystemMessage.h"
#include "VNFGLibParameterQueries.h"
#include "VNFGLibParameters.h"
#include "VNLogger.h"

// Carries feature values between Qt code and the frame grabber library, for the grabber and its
// cameras. A write packs the QVariant into raw bytes, picks the library call by parameter kind
// and, on success, can add a record to a history list. A read asks the library for the feature's
// type and then uses the matching typed getter. GetParameterHistory completes a list by reading
// the kept features it lacks. Library reports are moved to the model's own thread before they
// reach the listeners and the counter watch. m_cameraSelectorWriter links both directions: it lets
// a report tell a chosen camera from a selector move made for a read.
static VNPocoLogger* grabberParametersLogger = InitLogger(nullptr, "GrabberModel", VNLOG_LEVEL_INHERIT);

namespace {

// Compared with a descriptor's interfaceType to decide whether its stringValue is recorded as an
// entry name.
constexpr int32_t kEnumerationInterface = 9;
constexpr char kCameraSelector[] = "CameraSelector";

// The value of a QVariant laid out as the library's generic write reads it.
// Null for a type the library cannot take.
class GrabberWriteValue {
public:
    explicit GrabberWriteValue(const QVariant& value) {
        switch (static_cast<QMetaType::Type>(value.type())) {
        // A bool takes one byte, while the integer cases below are widened to eight bytes whatever
        // their Qt type.
        case QMetaType::Bool: m_bytes.append(static_cast<char>(value.toBool() ? 1 : 0)); break;
        case QMetaType::Int: appendInteger(static_cast<int64_t>(value.toInt())); break;
        // Going through uint64_t keeps the value positive: 4294967295 stays 4294967295 instead of
        // becoming -1.
        case QMetaType::UInt: appendInteger(static_cast<int64_t>(static_cast<uint64_t>(value.toUInt()))); break;
        case QMetaType::LongLong: appendInteger(value.toLongLong()); break;
        // Values above the int64_t maximum keep their bit pattern, so 18446744073709551615 is
        // stored with the same eight bytes as -1.
        case QMetaType::ULongLong: appendInteger(static_cast<int64_t>(value.toULongLong())); break;
        case QMetaType::Double: {
            // Written as the double it is: a round trip through float would
            // change values such as 100000001.0.
            const double number = value.toDouble();
            m_bytes.append(reinterpret_cast<const char*>(&number), sizeof(number));
            break;
        }
        case QMetaType::QString:
            m_bytes = value.toString().toUtf8();
            // The terminator is stored with the text because the write call receives a pointer and
            // no length.
            m_bytes.append('\0');
            break;
        case QMetaType::QByteArray:
            m_bytes = value.toByteArray();
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberParametersLogger, "SetParameter",
                                                    "[1035]: Setting ByteArray, length: %d", m_bytes.size());
            break;
        default: m_null = true; break;
        }
    }
    // The pointer refers to this object's own buffer, so the object must outlive the library call
    // that reads it.
    const void* data() const { return m_null ? nullptr : static_cast<const void*>(m_bytes.constData()); }

private:
    void appendInteger(int64_t number) { m_bytes.append(reinterpret_cast<const char*>(&number), sizeof(number)); }
    QByteArray m_bytes;
    bool m_null = false;
};

}  // namespace

// ---- parameter model slots: grabber features ----

int GrabberModel::GetParameterDefinitions() { return VNFG_GetGrabberConfigurationParameterDefinitions(m_handle); }

// Saves to the grabber history on success, and keptParametersChanged follows unless the feature is
// the camera selector.
bool GrabberModel::SetParameter(const QString& name, const QVariant& value) {
    return SetParameter(kGrabberParameter, name, value, true, -1);
}

// Index -1 makes the full overload read without moving CameraSelector first.
QVariant GrabberModel::GetParameter(const QString& name) { return GetParameter(name, kGrabberParameter, -1); }

bool GrabberModel::SaveParameterInHistory(const QString& name, const QVariant& value) {
    return SaveParameterInHistory(kGrabberParameter, 0, name, value);
}

// Asks as the camera kind, so it fails while no camera is selected.
bool GrabberModel::GetPixelFormat(_VIDEO_PIXELIF* pixelInterface, int* numeric) {
    return GetPixelFormat(kCameraParameter, pixelInterface, numeric);
}

int GrabberModel::InvalidateParameters() { return VNFG_InvalidateGrabberParameters(m_handle); }

int GrabberModel::GetLoadedConfigurationParameters(VORN::NodesHistory& history) {
    return VNFG_GetLoadedGrabberConfigurationParameters(m_handle, history);
}

// ---- with kind and camera index ----

// A new frame size or pixel format stops a streaming camera inside the
// library's write, whichever page or model writes it: the buffers that the
// camera's model hands back meanwhile are held and queued after it, as in a
// stop.
FGSTATUS GrabberModel::WriteCameraFeature(CAMHANDLE camera, const QString& name, const char* feature,
                                          const void* value) {
    const auto write = [&] { return VNFG_SetCameraValue(camera, feature, value); };
    // These three names are matched exactly; a write of another feature skips the model lookup and
    // goes straight to the library.
    const bool mayStop = name == QLatin1String("Width") || name == QLatin1String("Height") ||
                         name == QLatin1String("PixelFormat");
    CameraModel* model = mayStop ? GetCamera(static_cast<uint32_t>(camera)) : nullptr;
    if (model == nullptr) return write();
    FGSTATUS status = FGSTATUS_OK;
    // The callback can hand back just a bool, so the library's own status leaves through the
    // captured variable. The callback therefore has to run before HoldingRequeues returns, or the
    // caller would get the initial FGSTATUS_OK.
    model->HoldingRequeues([&] {
        status = write();
        return status == FGSTATUS_OK;
    });
    return status;
}

// The common write path behind the shorter overload. A closed grabber or an unknown kind returns
// false with nothing written, and a failed write leaves the history and the signal untouched. The
// value recorded is the one passed in, not one read back from the device.
bool GrabberModel::SetParameter(unsigned kind, const QString& name, const QVariant& value, bool save,
                                int cameraIndex) {
    if (!IsOpen()) {
        ReportClosed("SetParameter");
        return false;
    }
    const CAMHANDLE camera = GetCameraHandle(cameraIndex);
    // The packed value and the UTF-8 name are named locals so that the raw pointers taken from
    // them stay valid through the library call.
    const GrabberWriteValue buffer(value);
    const QByteArray feature = name.toUtf8();
    FGSTATUS status;
    if (kind == kGrabberParameter && name == QLatin1String(kCameraSelector)) {
        // A choice of camera: the report this write raises on this thread says so.
        m_cameraSelectorWriter.store(QThread::currentThreadId());
        status = VNFG_SetGrabberValue(m_handle, feature.constData(), buffer.data());
        // Cleared as soon as the write returns, so that a later selector move on this thread, such
        // as the one in GetParameter, is not reported as a choice of camera.
        m_cameraSelectorWriter.store(nullptr);
    } else if (kind == kGrabberParameter)
        status = VNFG_SetGrabberValue(m_handle, feature.constData(), buffer.data());
    else if (kind == kCameraParameter)
        status = WriteCameraFeature(camera, name, feature.constData(), buffer.data());
    else
        return false;
    const bool written = status == FGSTATUS_OK;
    if (written && save) {
        SaveParameterInHistory(kind, cameraIndex, name, value);
        // A written value is kept by the project (the page ticks it); the
        // choice of camera is not.
        if (name != QLatin1String(kCameraSelector)) emit keptParametersChanged();
    }
    return written;
}

// Returns an invalid QVariant when the grabber is closed, the type is not handled or a string read
// fails. Integers and enumerations both come back as qlonglong; the entry name of an enumeration
// is looked up separately in SaveParameterInHistory.
QVariant GrabberModel::GetParameter(const QString& name, unsigned kind, int cameraIndex) {
    QVariant result;
    if (!IsOpen()) {
        ReportClosed("GetParameter");
        return result;
    }
    // The test is on the selected camera, so camera reads give nothing without a selection even
    // when cameraIndex names a slot.
    if (kind == kCameraParameter && m_selectedCamera == -1) return result;
    // Held from the selector move to the value read, so that a GetParameter on another thread
    // cannot point the selector at a different camera in between.
    QMutexLocker lock(&m_parameterMutex);
    if (cameraIndex >= 0) {
        const int64_t selector = cameraIndex;
        // Calls the library directly rather than SetParameter: the move enters no history and is
        // not marked as a camera choice, so an attached project does not follow it. The selector
        // is left on this camera afterwards.
        VNFG_SetGrabberValue(m_handle, "CameraSelector", &selector);
    }
    const CAMHANDLE camera = GetCameraHandle(cameraIndex);
    const QByteArray feature = name.toUtf8();
    const bool grabber = kind == kGrabberParameter;
    const _cam_property_type type = grabber ? VNFG_GetGrabberValueType(m_handle, feature.constData())
                                            : VNFG_GetCameraValueType(camera, feature.constData());
    switch (type) {
    case PROPERTY_TYPE_INT:
    case PROPERTY_TYPE_ENUM:
        result = QVariant(static_cast<qlonglong>(grabber ? VNFG_GetGrabberValueInt(m_handle, feature.constData())
                                                         : VNFG_GetCameraValueInt(camera, feature.constData())));
        break;
    case PROPERTY_TYPE_BOOL:
        result = QVariant(grabber ? VNFG_GetGrabberValueBool(m_handle, feature.constData())
                                  : VNFG_GetCameraValueBool(camera, feature.constData()));
        break;
    case PROPERTY_TYPE_STRING: {
        char buffer[4096] = {};
        uint32_t size = sizeof(buffer);
        const FGSTATUS status = grabber ? VNFG_GetGrabberValueStringCopy(m_handle, feature.constData(), buffer, &size)
                                        : VNFG_GetCameraValueStringCopy(camera, feature.constData(), buffer, &size);
        // strnlen bounds the text to the buffer even without a terminator. On failure the result
        // stays invalid, which callers can tell from an empty string.
        if (status == FGSTATUS_OK)
            result = QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, sizeof(buffer))));
        break;
    }
    case PROPERTY_TYPE_FLOAT:
        result = QVariant(grabber ? VNFG_GetGrabberValueFloat(m_handle, feature.constData())
                                  : VNFG_GetCameraValueFloat(camera, feature.constData()));
        break;
    default: break;
    }
    return result;
}

// Reads a grabber feature through a camera's handle, without moving CameraSelector here. The
// generic read fills a raw buffer first, and the type queried afterwards decides how those bytes
// are decoded.
QVariant GrabberModel::GetPerCameraParameter(CAMHANDLE camera, const QString& name) {
    if (!IsOpen()) {
        ReportClosed("GetPerCameraParameter");
        return QVariant();
    }
    const QByteArray feature = name.toUtf8();
    char buffer[4096] = {};
    if (VNFG_GetGrabberValue(camera, feature.constData(), buffer) != FGSTATUS_OK) return QVariant();
    switch (VNFG_GetGrabberValueType(camera, feature.constData())) {
    case PROPERTY_TYPE_INT:
    case PROPERTY_TYPE_ENUM: {
        int64_t number = 0;
        // Copied out rather than cast, because a char buffer need not be aligned for int64_t and
        // reading it through another type would be undefined.
        std::memcpy(&number, buffer, sizeof(number));
        return QVariant(static_cast<qlonglong>(number));
    }
    case PROPERTY_TYPE_BOOL: return QVariant(buffer[0] == 1);
    case PROPERTY_TYPE_STRING:
        // Stops at 4095 bytes at the latest, one short of the buffer's size.
        return QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, sizeof(buffer) - 1)));
    case PROPERTY_TYPE_FLOAT: {
        double number = 0;
        std::memcpy(&number, buffer, sizeof(number));
        return QVariant(number);
    }
    default: return QVariant();
    }
}

// The kind affects just the check for a selected camera; the format is decoded from the last open
// camera's handle in either case.
bool GrabberModel::GetPixelFormat(unsigned kind, _VIDEO_PIXELIF* pixelInterface, int* numeric) {
    if (!IsOpen()) {
        ReportClosed("GetPixelFormat");
        return false;
    }
    if (kind == kCameraParameter && m_selectedCamera == -1) return false;
    return VNFG_DecodePixelFormat(GetLastOpenCameraHandle(), pixelInterface, numeric, nullptr) == FGSTATUS_OK;
}

// Falls back to the grabber's list for everything but a camera kind with an index from 0 to 15, so
// a camera kind with index -1 or 16 also lands there. The reference is to the live member, not a
// copy.
ParameterHistory& GrabberModel::HistoryList(unsigned kind, int cameraIndex) {
    if (kind == kCameraParameter && cameraIndex >= 0 && cameraIndex < kCameraSlots) return m_cameraHistory[cameraIndex];
    return m_grabberHistory;
}

// Builds a record from the value plus what the library currently says about the feature, then
// replaces the matching older record. Lookups that find nothing leave the entry and selector
// fields empty, and the record is still stored.
bool GrabberModel::SaveParameterInHistory(unsigned kind, int cameraIndex, const QString& name, const QVariant& value) {
    if (!IsOpen()) {
        ReportClosed("SaveParameterInHistory");
        return false;
    }
    ParameterHistoryRecord record;
    record.name = name.toStdString();
    record.value = value;

    // A camera feature is looked up on the camera whose history takes it.
    CAMHANDLE camera = GetCameraHandle(cameraIndex);
    // When the index yields this handle value, the selected camera's handle is used instead, or 0
    // if no camera is selected.
    if (camera == 0xFFFFFFFFu) camera = m_selectedCamera >= 0 ? GetCameraHandle(m_selectedCamera) : 0;
    VORN::kcstring selectorName;
    int64_t selectorValue = 0;
    const NodeDescriptor* descriptor = nullptr;
    const VORN::kcstring feature(record.name.c_str());
    if (kind == kCameraParameter) {
        VNFG_GetCameraValueSelector(camera, feature, selectorName, &selectorValue);
        VN_GetCameraParameterDescriptor(camera, record.name.c_str(), &descriptor);
    } else if (kind == kGrabberParameter) {
        VNFG_GetGrabberValueSelector(m_handle, feature, selectorName, &selectorValue);
        VN_GetGrabberParameterDescriptor(m_handle, record.name.c_str(), &descriptor);
    }
    // The entry name is what the descriptor holds at this moment, not something derived from the
    // value argument, so recording has to follow the write. It is copied into the record, which
    // then no longer depends on the descriptor.
    if (descriptor && descriptor->interfaceType == kEnumerationInterface && descriptor->stringValue)
        record.enumEntry = reinterpret_cast<const char*>(descriptor->stringValue);
    if (!selectorName.empty()) {
        record.selectorName = selectorName.c_str();
        record.selectorValue = selectorValue;
    }

    ParameterHistory& list = HistoryList(kind, cameraIndex);
    // Records are unique by name and selector value: a feature recorded under selector values 0
    // and 1 has two records, and saving it again under 1 replaces the second. Without a selector,
    // the first record of the same name is replaced. The loop must stop after erase, which
    // invalidates the iterator.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name != record.name) continue;
        if (!record.selectorName.empty() && it->selectorValue != record.selectorValue) continue;
        list.erase(it);
        break;
    }
    // Appending puts the latest write last, and the project file lists features in this order.
    list.push_back(record);
    SystemMessageInstance(grabberParametersLogger, "SaveParameterInHistory", Poco::Message::PRIO_DEBUG).stream
        << "Parameter '" << name << "' saved in history with value " << value.toString();
    return true;
}

// Replaces the whole set of kept names. An unknown kind or a camera index outside 0 to 15 is
// ignored.
void GrabberModel::SetParameterHistory(unsigned kind, int cameraIndex, const QSet<QString>& set) {
    if (kind == kGrabberParameter)
        m_grabberHistorySet = set;
    else if (kind == kCameraParameter && cameraIndex >= 0 && cameraIndex < kCameraSlots)
        m_cameraHistorySet[cameraIndex] = set;
}

// Returns null for a camera index out of range, where HistoryList would give the grabber's list;
// callers have to check for it.
const QSet<QString>* GrabberModel::GetParameterHistorySet(unsigned kind, int cameraIndex) const {
    if (kind != kCameraParameter) return &m_grabberHistorySet;
    if (cameraIndex < 0 || cameraIndex >= kCameraSlots) return nullptr;
    return &m_cameraHistorySet[cameraIndex];
}

// More than a getter: it reads kept features that have no record yet and appends them. With A and
// B kept and just B recorded, A is read and added. Records of features that are not kept stay in
// the list, so callers filter by the kept set.
ParameterHistory& GrabberModel::GetParameterHistory(unsigned kind, int cameraIndex) {
    ParameterHistory& list = HistoryList(kind, cameraIndex);
    const QSet<QString>* kept = GetParameterHistorySet(kind, cameraIndex);
    if (!kept || (kind != kCameraParameter && kind != kGrabberParameter)) return list;
    QSet<QString> missing = *kept;
    // One record under any selector value is enough for a name to count as present.
    for (const ParameterHistoryRecord& record : list) missing.remove(QString::fromStdString(record.name));
    QStringList names = missing.values();
    // QSet has no stable order, so sorting makes the order of the added records repeatable.
    names.sort();
    // Values are read for the camera whose history is completed.
    const int readIndex = kind == kCameraParameter ? cameraIndex : m_selectedCamera;
    for (const QString& name : names) {
        // For grabber features the index is the selected camera, so GetParameter first points
        // CameraSelector there. The loop runs over names because SaveParameterInHistory changes
        // the list itself.
        const QVariant value = GetParameter(name, kind, readIndex);
        SaveParameterInHistory(kind, cameraIndex, name, value);
    }
    return list;
}

// Kind 0 asks the last open camera and 1 the grabber; other values give a fixed text without a
// library call.
std::string GrabberModel::GetLastErrorDescription(int handleKind) {
    if (handleKind == 0) return VNFG_GetCameraLastErrorDescription(GetLastOpenCameraHandle());
    if (handleKind == 1) return VNFG_GetGrabberLastErrorDescription(m_handle);
    return "Unexpected error: invalid HandleType passed";
}

// The index matters for kind 0 alone; other kinds go to the overload above.
std::string GrabberModel::GetLastErrorDescription(int handleKind, int cameraIndex) {
    if (handleKind == 0) return VNFG_GetCameraLastErrorDescription(GetCameraHandle(cameraIndex));
    return GetLastErrorDescription(handleKind);
}

// ---- the library's parameter callback ----

void GrabberModel::ParameterCallbackEntry(void* context, const NodeDescriptor* descriptor, int flag) {
    // The context must have been registered as a GrabberModel pointer: a pointer to another base
    // converted to void* would give a wrong address here.
    static_cast<GrabberModel*>(context)->OnParameterCallback(descriptor, flag);
}

// The camera choice is settled before the thread hop. When a queued report runs, SetParameter may
// have cleared the writer's id, and the current thread is no longer the reporting one.
void GrabberModel::OnParameterCallback(const NodeDescriptor* descriptor, int flag) {
    // Told apart on the reporting thread, which is the writing one.
    const bool cameraChoice = descriptor && descriptor->name && std::strcmp(descriptor->name, kCameraSelector) == 0 &&
                              m_cameraSelectorWriter.load() == QThread::currentThreadId();
    if (QThread::currentThread() != thread()) {
        // The monitor thread reports values too: the listeners (pages, forms) and the counters' system messages
        // live on the GUI thread, so the report is copied and handed over, in order.
        std::shared_ptr<const NodeDescriptorCopy> copy;
        // The queued call runs after the callback has returned, so it needs its own copy of the
        // descriptor. A null descriptor is passed on as null.
        if (descriptor) copy = std::make_shared<const NodeDescriptorCopy>(*descriptor);
        // Passing this as the context runs the call on the model's thread and drops it if the
        // model is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, copy, flag, cameraChoice] {
                DispatchParameterReport(copy ? &copy->descriptor() : nullptr, flag, cameraChoice);
            },
            Qt::QueuedConnection);
        return;
    }
    // On the model's own thread the listeners run at once, before the library's callback returns.
    DispatchParameterReport(descriptor, flag, cameraChoice);
}

void GrabberModel::DispatchParameterReport(const NodeDescriptor* descriptor, int flag, bool cameraChoice) {
    // A listener may write a feature and cause a nested report on this thread; restoring the outer
    // flag keeps the remaining listeners of this report from seeing the nested one's answer.
    const bool outerChoice = m_reportingCameraChoice;
    m_reportingCameraChoice = cameraChoice;
    // The loops walk the member containers themselves, so a listener must not register or
    // unregister from inside its callback.
    for (GrabberParameterListenner* listenner : m_parameterListenners) listenner->ParameterCallback(descriptor, flag);
    for (VORN_ParameterListenner* listenner : m_listenners) listenner->ParameterCallback(this, descriptor, flag);
    m_reportingCameraChoice = outerChoice;
    // Listeners have already been served here: a running scan, a null descriptor or another reason
    // suppresses just the counter watch.
    if (m_scanInProgress.load() || descriptor == nullptr || descriptor->reason != NewParameterValue) return;
    // m_reportErrors gates the packet counter alone; the two counters below are watched
    // regardless.
    if (m_reportErrors) WatchCounter("DropPacketCounter", m_dropPacketStates, descriptor, descriptor->intValue);
    WatchCounter("DropFrameCounter", m_dropFrameStates, descriptor, descriptor->intValue);
    WatchCounter("CRCErrorCounter", m_crcErrorStates, descriptor, descriptor->intValue);
}
