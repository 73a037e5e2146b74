/*
 * Runs one worker thread that sleeps on a condition variable until a build is requested or a stop
 * is asked for. A request leaves an image and an index under m_mutex; run copies both, converts
 * the image unlocked, stores the result in m_record and hands out a pointer to it. That single
 * record is written again by the next build, so the claim has to be held until the receiver has
 * finished with it.
 */
#include "PixmapBuilderThread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Gives `thread` the scheduling that `priority` stands for, as a QThread
// started with it gets: the idle policy for the lowest, otherwise a place
// within the range of the policy the thread has (on the normal policy that
// range is one value, so only the idle priority changes anything there).
void applyBuilderPriority(pthread_t thread, QThread::Priority priority) {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0) return;
    if (priority == QThread::IdlePriority) {
        // The idle policy accepts no static priority but 0.
        policy = SCHED_IDLE;
        param.sched_priority = 0;
    } else {
        const int lowest = sched_get_priority_min(policy), highest = sched_get_priority_max(policy);
        if (lowest < 0 || highest < 0) return;
        // LowestPriority maps to the low end of the range. In a range of 1 to 99, NormalPriority
        // is step 2 and gives 1 + 2 * 98 / 6 = 33.
        const int step = static_cast<int>(priority) - QThread::LowestPriority;
        param.sched_priority =
            qBound(lowest, lowest + step * (highest - lowest) / QThread::TimeCriticalPriority, highest);
    }
    if (pthread_setschedparam(thread, policy, &param) != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Pixmap builder thread keeps its scheduling: priority %d refused",
              static_cast<int>(priority));
}

}  // namespace

PixmapBuilderThread::PixmapBuilderThread() {
    // Runs on the emitting (delivering) thread and only hands the request on.
    connect(this, &PixmapBuilderThread::startPixmapBuild, this, &PixmapBuilderThread::on_startPixmapBuild,
            Qt::DirectConnection);
}

PixmapBuilderThread::~PixmapBuilderThread() {
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    if (m_thread.joinable()) quit(2000);
}

bool PixmapBuilderThread::tryClaim() {
    bool expected = false;
    // Of several threads trying at once, one flips the flag. The acquire pairs with the store in
    // release, so the new holder sees what the last one wrote.
    return m_claimed.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void PixmapBuilderThread::release() {
    m_claimed.store(false, std::memory_order_release);
}

void PixmapBuilderThread::setPreparedImage(const QImage& image) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // QImage shares its data, so no pixels are copied while the lock is held.
    m_prepared = image;
}

void PixmapBuilderThread::start(QThread::Priority priority) {
    if (m_thread.joinable()) return;
    // Cleared before the thread exists, so no lock is needed; a leftover m_stop would end a
    // restarted thread at once.
    m_stop = m_finished = false;
    m_thread = std::thread([this] { run(); });
    if (priority != QThread::InheritPriority) applyBuilderPriority(m_thread.native_handle(), priority);
}

bool PixmapBuilderThread::quit(unsigned long milliseconds) {
    if (!m_thread.joinable()) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
    const bool stopped =
        m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; });
    // The worker needs this mutex to leave run, so joining with it held would deadlock.
    lock.unlock();
    if (!stopped)
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                "[24]: Failed to stop, forcibly terminating...");
    m_thread.join();
    // False means the thread was late, not that it still runs: it has been joined either way.
    return stopped;
}

void PixmapBuilderThread::handOver(PixmapRecord* record) {
    m_handOver.fetch_add(1, std::memory_order_release);
    emit pixmapReady(record);
}

void PixmapBuilderThread::on_startPixmapBuild(int metaPixmapData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // There is one slot, not a queue: a request made before the worker wakes replaces the one
    // waiting.
    m_pendingIndex = metaPixmapData;
    m_pending = true;
    m_wake.notify_all();
}

void PixmapBuilderThread::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stop; });
        // Tested before the request is used, so a stop drops a build that is still waiting.
        if (m_stop) break;
        m_pending = false;
        const QImage image = m_prepared;
        const int index = m_pendingIndex;
        // The conversion runs unlocked, so new requests and quit are not held up by it.
        lock.unlock();
        QPixmap built = QPixmap::fromImage(image);
        lock.lock();
        m_record.pixmap.swap(built);
        m_record.metaPixmapData = index;
        lock.unlock();
        // Emitted without the lock, since a directly connected receiver that calls back into the
        // builder would otherwise block on a mutex its own thread holds.
        handOver(&m_record);
        lock.lock();
    }
    m_finished = true;
    m_wake.notify_all();
}
