#include "FirmwareUpdateThread.h"

#include "GrabberModel.h"
#include "SerialFlash.h"

FirmwareUpdateThread::FirmwareUpdateThread(QWidget* page, GrabberModel* grabber, const QString& path)
    : m_pPage(page), m_pGrabber(grabber), m_path(path) {}

void FirmwareUpdateThread::ProgressOf(const _update_status_hw& status, int& phase, int& progress) {
    phase = status.programming ? 0 : 1;
    if (status.total == 0)
        progress = -1;
    else if (status.done >= status.total)
        progress = 100;
    else
        progress = static_cast<int>(status.done * 100 / status.total);
}

QString FirmwareUpdateThread::FailureText(FGSTATUS status) {
    switch (status) {
    case FGSTATUS_UNKNOWN_HANDLE: return QStringLiteral("The device is not open.");
    case FGSTATUS_FILE_READ_ERROR: return QStringLiteral("The file cannot be read or its checksum is wrong.");
    case FGSTATUS_UPDATE_WRONG_VID: return QStringLiteral("The file is for another vendor's board.");
    case FGSTATUS_UPDATE_WRONG_BOARD_ID: return QStringLiteral("The file is for another board (wrong board ID).");
    case FGSTATUS_FAILED_LOCKING_CAMERA_LINKS:
        return QStringLiteral("Another process uses the board's links; close it and try again.");
    case FGSTATUS_HARDWARE_ERROR: return QStringLiteral("The board's flash did not respond.");
    case FGSTATUS_MEMORY_ERROR: return QStringLiteral("Not enough memory.");
    case FGSTATUS_BUSY: return QStringLiteral("The board is busy.");
    default: return QStringLiteral("Error 0x%1.").arg(static_cast<uint32_t>(status), 4, 16, QLatin1Char('0'));
    }
}

unsigned char FirmwareUpdateThread::Progress(const _update_status_hw* status, void* context) {
    int phase = 0, progress = 0;
    ProgressOf(*status, phase, progress);
    emit static_cast<FirmwareUpdateThread*>(context)->updateProgress(phase, progress);
    return 1;
}

void FirmwareUpdateThread::run() {
    FGSTATUS status = FGSTATUS_UNKNOWN_ERROR;
    const bool result = m_pGrabber != nullptr && m_pGrabber->UpdateFirmware(m_path, &Progress, this, &status);
    if (!result) emit failureReason(m_pGrabber != nullptr ? FailureText(status) : FailureText(FGSTATUS_UNKNOWN_HANDLE));
    emit resultReady(result);
}
