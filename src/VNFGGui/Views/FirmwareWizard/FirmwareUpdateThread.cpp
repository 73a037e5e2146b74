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
    QString reason;
    switch (status) {
    case FGSTATUS_UNKNOWN_HANDLE: reason = QStringLiteral("The device is not open"); break;
    case FGSTATUS_FILE_READ_ERROR: reason = QStringLiteral("The file cannot be read or its checksum is wrong"); break;
    case FGSTATUS_UPDATE_WRONG_VID: reason = QStringLiteral("The file is for another vendor's board"); break;
    case FGSTATUS_UPDATE_WRONG_BOARD_ID:
        reason = QStringLiteral("The file is for another board (wrong board ID)");
        break;
    case FGSTATUS_FAILED_LOCKING_CAMERA_LINKS:
        reason = QStringLiteral("Another process uses the board's links; close it and try again");
        break;
    case FGSTATUS_HARDWARE_ERROR: reason = QStringLiteral("The board's flash did not respond"); break;
    case FGSTATUS_MEMORY_ERROR: reason = QStringLiteral("Not enough memory"); break;
    case FGSTATUS_BUSY: reason = QStringLiteral("The board is busy"); break;
    default: reason = QStringLiteral("Unknown error"); break;
    }
    // The status itself, for a report to support.
    return reason + QStringLiteral(" (status 0x%1).").arg(static_cast<uint32_t>(status), 4, 16, QLatin1Char('0'));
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
