// Turns a picture window's prepared image into a pixmap on a thread of its
// own. The delivering thread claims the builder (tryClaim, never waiting:
// a busy builder drops the frame before anything is copied), prepares the
// image and emits startPixmapBuild; the builder thread builds the pixmap and
// emits pixmapReady; the GUI thread shows it and releases the claim. The
// claim is an atomic flag, so it may be taken on one thread and released on
// another.
#ifndef VORNGUI_PICTURE_PIXMAPBUILDERTHREAD_H
#define VORNGUI_PICTURE_PIXMAPBUILDERTHREAD_H

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QThread>

#include <atomic>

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
    void setPreparedImage(const QImage& image) { m_prepared = image; }
    // Moves the builder onto its thread and starts it at that priority.
    void start(QThread::Priority priority);
    // Quits and waits for the thread; terminates it after `milliseconds`.
    bool quit(unsigned long milliseconds);

signals:
    void startPixmapBuild(int metaPixmapData);
    void pixmapReady(void* record);

private slots:
    void on_startPixmapBuild(int metaPixmapData);

private:
    std::atomic<bool> m_claimed{false};
    QImage m_prepared;
    PixmapRecord m_record;
    QThread m_thread;
};

#endif
