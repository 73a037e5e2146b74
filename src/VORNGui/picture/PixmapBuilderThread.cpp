#include "PixmapBuilderThread.h"

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

PixmapBuilderThread::PixmapBuilderThread() {
    connect(this, &PixmapBuilderThread::startPixmapBuild, this, &PixmapBuilderThread::on_startPixmapBuild);
}

PixmapBuilderThread::~PixmapBuilderThread() {
    if (m_thread.isRunning()) quit(2000);
}

bool PixmapBuilderThread::tryClaim() {
    bool expected = false;
    return m_claimed.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void PixmapBuilderThread::release() {
    m_claimed.store(false, std::memory_order_release);
}

void PixmapBuilderThread::start(QThread::Priority priority) {
    moveToThread(&m_thread);
    m_thread.start(priority);
}

bool PixmapBuilderThread::quit(unsigned long milliseconds) {
    m_thread.quit();
    const bool stopped = m_thread.wait(milliseconds);
    if (!stopped) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                "[24]: Failed to stop, forcibly terminating...");
        m_thread.terminate();
        m_thread.wait();
    }
    return stopped;
}

void PixmapBuilderThread::on_startPixmapBuild(int metaPixmapData) {
    QPixmap built = QPixmap::fromImage(m_prepared);
    m_record.pixmap.swap(built);
    m_record.metaPixmapData = metaPixmapData;
    emit pixmapReady(&m_record);
}
