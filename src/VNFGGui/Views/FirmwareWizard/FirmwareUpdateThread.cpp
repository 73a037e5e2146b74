/*
 * Runs the firmware update in a worker thread and reports it through signals. UpdateFirmware calls
 * Progress with this object as context, and each status becomes a phase and a percentage; the
 * outcome follows when it returns.
 */
#include "FirmwareUpdateThread.h"

#include "FirmwareStatusText.h"
#include "GrabberModel.h"
#include "SerialFlash.h"

FirmwareUpdateThread::FirmwareUpdateThread(QWidget* page, GrabberModel* grabber, const QString& path)
    : m_pPage(page), m_pGrabber(grabber), m_path(path) {}

// Phase 0 is programming, 1 the rest. With 50 of 200 done the progress is 25; a total of 0 gives
// -1, which also avoids dividing by zero.
void FirmwareUpdateThread::ProgressOf(const _update_status_hw& status, int& phase, int& progress) {
    phase = status.programming ? 0 : 1;
    if (status.total == 0)
        progress = -1;
    else if (status.done >= status.total)
        progress = 100;
    else
        progress = static_cast<int>(status.done * 100 / status.total);
}

unsigned char FirmwareUpdateThread::Progress(const _update_status_hw* status, void* context) {
    int phase = 0, progress = 0;
    ProgressOf(*status, phase, progress);
    static_cast<FirmwareUpdateThread*>(context)->handOverProgress(phase, progress);
    return 1;
}

void FirmwareUpdateThread::handOverProgress(int phase, int progress) { emit updateProgress(phase, progress); }

// The reason goes first, since the page builds its failure text when resultReady arrives.
void FirmwareUpdateThread::handOverResult(bool result, const QString& reason) {
    if (!result) emit failureReason(reason);
    emit resultReady(result);
}

void FirmwareUpdateThread::run() {
    FGSTATUS status = FGSTATUS_UNKNOWN_ERROR;
    const bool result = m_pGrabber != nullptr && m_pGrabber->UpdateFirmware(m_path, &Progress, this, &status);
    handOverResult(result,
                   result ? QString() : FirmwareStatusText(m_pGrabber != nullptr ? status : FGSTATUS_UNKNOWN_HANDLE));
}
