#include "PixmapBuilderThread.h"

#include <chrono>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

PixmapBuilderThread::PixmapBuilderThread() {
    // Runs on the emitting (delivering) thread and only hands the request on.
    connect(this, &PixmapBuilderThread::startPixmapBuild, this, &PixmapBuilderThread::on_startPixmapBuild,
            Qt::DirectConnection);
}

PixmapBuilderThread::~PixmapBuilderThread() {
    if (m_thread.joinable()) quit(2000);
}

bool PixmapBuilderThread::tryClaim() {
    bool expected = false;
    return m_claimed.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void PixmapBuilderThread::release() {
    m_claimed.store(false, std::memory_order_release);
}

void PixmapBuilderThread::setPreparedImage(const QImage& image) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_prepared = image;
}

void PixmapBuilderThread::start(QThread::Priority) {
    if (m_thread.joinable()) return;
    m_stop = m_finished = false;
    m_thread = std::thread([this] { run(); });
}

bool PixmapBuilderThread::quit(unsigned long milliseconds) {
    if (!m_thread.joinable()) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
    const bool stopped =
        m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; });
    lock.unlock();
    if (!stopped)
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                "[24]: Failed to stop, forcibly terminating...");
    m_thread.join();
    return stopped;
}

void PixmapBuilderThread::handOver(PixmapRecord* record) {
    m_handOver.fetch_add(1, std::memory_order_release);
    emit pixmapReady(record);
}

void PixmapBuilderThread::on_startPixmapBuild(int metaPixmapData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingIndex = metaPixmapData;
    m_pending = true;
    m_wake.notify_all();
}

void PixmapBuilderThread::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stop; });
        if (m_stop) break;
        m_pending = false;
        const QImage image = m_prepared;
        const int index = m_pendingIndex;
        lock.unlock();
        QPixmap built = QPixmap::fromImage(image);
        lock.lock();
        m_record.pixmap.swap(built);
        m_record.metaPixmapData = index;
        lock.unlock();
        handOver(&m_record);
        lock.lock();
    }
    m_finished = true;
    m_wake.notify_all();
}
