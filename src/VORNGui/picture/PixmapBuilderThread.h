// Turns a picture window's prepared image into a pixmap on a thread of its
// own. The delivering thread claims the builder (tryClaim, never waiting:
// a busy builder drops the frame before anything is copied), prepares the
// image and emits startPixmapBuild; the builder thread builds the pixmap and
// emits pixmapReady, which the GUI thread receives queued, shows and then
// releases the claim. The claim is an atomic flag, so it may be taken on one
// thread and released on another; the build request travels under the
// builder's own lock, not through an event queue.
//
// A built record goes to the GUI thread through Qt's event queue, whose lock
// tools that do not see into Qt cannot see: handOver releases a counter before
// it emits pixmapReady and takeOver acquires it where the GUI thread takes the
// record, so that what the building thread wrote is seen to come first.
#ifndef VORNGUI_PICTURE_PIXMAPBUILDERTHREAD_H
#define VORNGUI_PICTURE_PIXMAPBUILDERTHREAD_H

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class PixmapBuilderThread : public QObject {
    Q_OBJECT

public:
    // The built pixmap and the cache index it came from.
    struct PixmapRecord {
        QPixmap pixmap;
        int metaPixmapData = 0;
    };

    PixmapBuilderThread();
    ~PixmapBuilderThread() override;

    bool tryClaim();
    void release();
    // While claimed: the image to build from (it may wrap a buffer that stays
    // untouched until release).
    void setPreparedImage(const QImage& image);
    // Starts the builder's thread with the scheduling of `priority`.
    void start(QThread::Priority priority);
    // Stops the thread, waiting up to `milliseconds` before it logs that the
    // thread is late (and then waits for it all the same).
    bool quit(unsigned long milliseconds);
    bool isRunning() const { return m_thread.joinable(); }

    // Hands a built record to the GUI thread (pixmapReady, received queued):
    // from the builder thread, or from a stream thread that built the pixmap
    // itself.
    void handOver(PixmapRecord* record);
    // On the GUI thread, before it reads a handed-over record.
    void takeOver() const { (void)m_handOver.load(std::memory_order_acquire); }

signals:
    void startPixmapBuild(int metaPixmapData);
    void pixmapReady(void* record);

private slots:
    void on_startPixmapBuild(int metaPixmapData);

private:
    void run();

    std::atomic<bool> m_claimed{false};
    std::atomic<unsigned> m_handOver{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    bool m_finished = false;
    int m_pendingIndex = 0;
    QImage m_prepared;
    PixmapRecord m_record;
    std::thread m_thread;
};

#endif
