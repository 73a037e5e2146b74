// The grabber model's device services: firmware check, version, update and
// export, I2C reads, filtered address ranges, camera registers through the
// selected camera, and the error-counter watch.
#include <QApplication>
#include <QMessageBox>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "FirmwareStatusText.h"
#include "GrabberModel.h"
#include "SystemMessage.h"
#include "VNFGLibCamera.h"
#include "VNLogger.h"

static VNPocoLogger* grabberFirmwareLogger = InitLogger(nullptr, "GrabberModel", VNLOG_LEVEL_INHERIT);

namespace {

// The box goes over the window the user is working in (the modal dialog if
// one is up): any other top-level widget may be hidden or about to be
// deleted, which would take the box with it before the user sees it.
void grabberFirmwareFileErrorBox(const QString& text) {
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = QApplication::activeWindow();
    QMessageBox::critical(parent, QStringLiteral("Firmware file error"), text, QMessageBox::Ok);
}

// An update file starts with a header of this many bytes.
constexpr qint64 kUpdateFileHeaderSize = 32;

bool HasNonAsciiCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return true;
    return false;
}

// The reasons the library's status cannot tell apart, found before the
// library reads the file: a file that cannot be opened (with the system's
// reason) and one too short for its header, whose missing header the library
// would read as another vendor's board. Empty when neither applies.
QString UnusableUpdateFileReason(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("No firmware file chosen");
    // The same bytes the library opens: the path in UTF-8.
    const QByteArray name = path.toUtf8();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        QString reason = QStringLiteral("Cannot open file %1: %2").arg(path, qt_error_string(errno));
        // A name the file system holds in another encoding than UTF-8 cannot
        // be opened by its UTF-8 form; only then can the letters be the cause.
        if (HasNonAsciiCharacters(path))
            reason += QStringLiteral(". Please verify file name only contains English letters");
        return reason;
    }
    struct stat info {};
    const bool measured = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (measured && S_ISREG(info.st_mode) && info.st_size < kUpdateFileHeaderSize)
        return QStringLiteral(
                   "File %1 is truncated: %2 bytes, too short for the %3-byte header of a firmware update file")
            .arg(path)
            .arg(static_cast<qint64>(info.st_size))
            .arg(kUpdateFileHeaderSize);
    return QString();
}

}  // namespace

void (*GrabberModel::firmwareFileErrorBox)(const QString& text) = &grabberFirmwareFileErrorBox;

bool GrabberModel::CheckUpdateFile(const QString& path, uint16_t& fileMinor, uint16_t& fileMajor, uint32_t& fileThird,
                                   uint32_t& fileBuildTime, bool allowBoardMismatch, QString* reason) {
    QString unusable = UnusableUpdateFileReason(path);
    if (!unusable.isEmpty()) {
        firmwareFileErrorBox(unusable);
        if (reason != nullptr) *reason = unusable;
        return false;
    }
    const QByteArray file = path.toUtf8();
    const FGSTATUS status = VNFG_CheckUpdateFile(m_handle, file.constData(), nullptr, nullptr, &fileMinor, &fileMajor,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &fileThird,
                                                 &fileBuildTime);
    // A file for another board passes when the caller allows it; every
    // other refusal says which check failed.
    const bool otherBoard = status == FGSTATUS_UPDATE_WRONG_VID || status == FGSTATUS_UPDATE_WRONG_BOARD_ID;
    const bool ok = status == FGSTATUS_OK || (otherBoard && allowBoardMismatch);
    const QString message = ok ? QString() : FirmwareStatusText(status);
    if (!message.isEmpty()) firmwareFileErrorBox(message);
    if (reason != nullptr) *reason = message;
    return ok;
}

bool GrabberModel::GetCurentFirmware(uint16_t& minor, uint16_t& major, uint32_t& third, uint32_t& buildTime) {
    if (!IsOpen()) {
        ReportClosed("GetCurentFirmware");
        return false;
    }
    return VNFG_CheckUpdateFile(m_handle, nullptr, &minor, &major, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &third, &buildTime, nullptr, nullptr) == FGSTATUS_OK;
}

bool GrabberModel::UpdateFirmware(const QString& path, VNFG_FirmwareProgressCallback callback, void* context,
                                  FGSTATUS* status) {
    if (!IsOpen()) {
        ReportClosed("UpdateFirmware");
        if (status != nullptr) *status = FGSTATUS_UNKNOWN_HANDLE;
        return false;
    }
    const FGSTATUS result = VNFG_LoadFirmware(m_handle, path.toUtf8().constData(), callback, context);
    if (status != nullptr) *status = result;
    return result == FGSTATUS_OK;
}

bool GrabberModel::ExportFirmware(const QString& path, VNFG_FirmwareProgressCallback callback, void* context) {
    if (!IsOpen()) {
        ReportClosed("ExportFirmware");
        return false;
    }
    return VNFG_ExportFirmware(m_handle, path.toUtf8().constData(), callback, context) == FGSTATUS_OK;
}

QByteArray GrabberModel::ReadI2C(int controller, uint32_t deviceAddress, uint8_t reg, uint16_t length) {
    QByteArray bytes(length, '\0');
    if (!IsOpen()) {
        ReportClosed("ReadI2C");
        return bytes;
    }
    VNFG_I2CRead(m_handle, static_cast<unsigned long>(controller), static_cast<int>(deviceAddress), reg,
                 reinterpret_cast<uint8_t*>(bytes.data()), length);
    return bytes;
}

FGSTATUS GrabberModel::AddFilteredRange(const VNFG_FilteredRange& range) { return VNFG_AddFilteredRange(m_handle, range); }

FGSTATUS GrabberModel::RemoveFilteredRange(int bar, int64_t start) {
    return VNFG_RemoveFilteredRange(m_handle, bar, static_cast<long>(start));
}

FGSTATUS GrabberModel::GetCurrentFilteredRanges(std::vector<VNFG_FilteredRange>& ranges) {
    return VNFG_GetCurrentFilteredRanges(m_handle, ranges);
}

FGSTATUS GrabberModel::ClearFilteredRanges() { return VNFG_ClearFilteredRanges(m_handle); }

bool GrabberModel::CameraReadReg(uint32_t address, void* buffer, uint32_t size) {
    if (!IsOpen()) {
        ReportClosed("CameraReadReg");
        return false;
    }
    return VNFG_CameraReadReg(GetLastOpenCameraHandle(), address, buffer, &size) == FGSTATUS_OK;
}

bool GrabberModel::CameraWriteReg(uint32_t address, void* buffer, uint32_t size) {
    if (!IsOpen()) {
        ReportClosed("CameraWriteReg");
        return false;
    }
    return VNFG_CameraWriteReg(GetLastOpenCameraHandle(), address, buffer, &size) == FGSTATUS_OK;
}

void GrabberModel::WatchCounter(const std::string& counter, std::array<uint64_t, 16>& states,
                                const NodeDescriptor* descriptor, int64_t value) {
    if (descriptor->name == nullptr) {
        static QMutex reportedMutex;
        static std::set<const NodeDescriptor*> reported;  // process-wide
        QMutexLocker lock(&reportedMutex);
        if (reported.insert(descriptor).second)
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(grabberFirmwareLogger, "WatchCounter",
                                                    "[1615]: nullptr paramName in descriptor");
        return;
    }
    const bool hasSelector = descriptor->selectorName != nullptr && descriptor->selectorName[0] != '\0';
    const int64_t index = hasSelector ? descriptor->selectorValue : 0;
    if (counter != descriptor->name) return;
    // The states keep 16 selector values; others are not watched.
    if (index < 0 || index >= static_cast<int64_t>(states.size())) return;
    const QString selectorText =
        hasSelector ? QStringLiteral("[%1: %2]").arg(QString::fromUtf8(descriptor->selectorName)).arg(index) : QString();
    const QString displayName = QString::fromUtf8(descriptor->displayName ? descriptor->displayName : descriptor->name);
    uint64_t& state = states[static_cast<size_t>(index)];
    if (value == 0) {
        if (state == 0) return;
        SystemMessageInstance(grabberFirmwareLogger, "WatchCounter", Poco::Message::PRIO_INFORMATION).stream
            << displayName << selectorText << " cleared";
        state = 0;
    } else {
        if (state != 0) return;
        SystemMessageInstance(grabberFirmwareLogger, "WatchCounter", Poco::Message::PRIO_INFORMATION).stream
            << displayName << selectorText << " detected: " << value;
        state = static_cast<uint64_t>(value);
    }
}
