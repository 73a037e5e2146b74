// The GUI thread's processor time per displayed frame, with the demo
// grabber's two cameras streaming into their live picture windows as the
// program shows them: the main window (shown on Qt's offscreen platform), a
// new project from the start dialog, Detect cameras, Start on all cameras,
// and Tile horizontally, so that both windows are in sight (the second opens
// over the first, and a view out of sight is not painted).
// The frames take the program's whole road: the stream threads, the windows'
// intake (at most one frame per "GUI.PictureWindow.MinimumFramePeriod", 40 ms)
// and conversion, the pixmap builders, the hand-over to the GUI thread and
// the views' paints.
//  - TwoCamerasGuiTimePerShownFrame/<camera frame period, us>: the event loop
//    runs on this (the GUI) thread until the windows have shown a number of
//    frames; counters over the run:
//      gui_us_per_shown  the GUI thread's processor time
//                        (CLOCK_THREAD_CPUTIME_ID) divided by the frames shown,
//      shown             paints of a view with a picture it had not painted,
//      shown_least       the same for the window that showed fewer,
//      paints            all paints of the two views,
//      accepted          frames the windows' intake took,
//      received          frames the cameras delivered,
//      shown_per_s, received_per_s, gui_cpu_pct;
//  - ShowFrameFloor/0 and /1, the anchor: one frame of the cameras' size and
//    format shown on this thread with QPainter into an image of the view's
//    size and the screen's format, without the program's plumbing: /0 draws a
//    ready pixmap, /1 also converts the 8-bit frame into that pixmap first.
// Like the program, it writes its GUI settings (a new project, the layout)
// to the user's settings: run it with a HOME of its own to keep yours.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <time.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "CameraModel.h"
#include "GraphicsViewWindow.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "VNSettings.h"

namespace {

void SetConfSetting(const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, nullptr);
}

double GuiThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the event loop until the condition holds; false after the time-out.
bool RunEventsUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    bool late = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { late = true; });
    guard.start(timeoutMs);
    while (!condition()) {
        if (late) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts the paints of the picture windows' views, and among them those that
// show a picture the view had not painted before.
class ShownFrames : public QObject {
public:
    void Watch(PictureWindow* window) {
        QWidget* viewport = window->form()->graphicsView->viewport();
        if (m_views.count(viewport)) return;
        m_views[viewport] = View{window->form()->graphicsView, nullptr, 0, 0};
        viewport->installEventFilter(this);
    }
    // Frames shown by the window that has shown fewer.
    long LeastShown() const {
        long least = -1;
        for (const auto& view : m_views)
            if (least < 0 || view.second.shown < least) least = view.second.shown;
        return least < 0 ? 0 : least;
    }
    long shown = 0;
    long paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto at = m_views.find(watched);
        if (at == m_views.end()) return false;
        ++paints;
        View& v = at->second;
        if (!v.picture) {
            for (QGraphicsItem* item : v.view->scene()->items())
                if (auto* picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(item)) v.picture = picture;
        }
        if (v.picture) {
            const qint64 key = v.picture->pixmap().cacheKey();
            if (key != v.lastKey) {
                v.lastKey = key;
                ++v.shown;
                ++shown;
            }
        }
        return false;
    }

private:
    struct View {
        GraphicsViewWindow* view;
        QGraphicsPixmapItem* picture;  // made with the first picture, kept by the window
        qint64 lastKey;
        long shown;
    };
    std::map<QObject*, View> m_views;
};

// The main window with the two demo cameras open, started at a frame period.
class DisplayStage {
public:
    DisplayStage() {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1, nullptr);
        VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "CameraXMLPath",
                                        VORN::kcstring(""), nullptr);
        // The grabber's monitor thread reports temperatures and link states
        // to the GUI thread every cycle: off, so that frames alone are counted.
        SetConfSetting("MonitorSystemState.(Default)", 0);
        MainWindow::startDialog = [](const QStringList&, const QStringList&, int, QWidget*) {
            return MainWindow::StartChoice{2, 0, QString()};  // Create new project on device 0
        };
        MainWindow::informationBox = [](QWidget*, const QString&) {};
        window = std::make_unique<MainWindow>(MainWindowModes{});
        window->show();  // maximised on the platform's screen (800 x 600 offscreen)
        ok = RunEventsUntil([&] { return window->GetProjectWindow() != nullptr; });
        if (!ok) return;
        ui().actionDetect_cameras->trigger();
        grabber = window->GetCurrentGrabberModel();
        ok = grabber->GetDetectedCameras() == 2 && RunEventsUntil([&] { return grabber->OpenCamerasCount() == 2; });
        if (!ok) return;
        cameras[0] = grabber->GetCamera(0);
        cameras[1] = grabber->GetCamera(1);
    }
    ~DisplayStage() {
        if (grabber) grabber->Stop(nullptr);
        MainWindow::startDialog = [](const QStringList&, const QStringList&, int, QWidget*) {
            return MainWindow::StartChoice{4, 0, QString()};  // Exit
        };
        if (window && window->GetProjectWindow()) window->pimpl()->CloseCurrentProject();
        window.reset();
        SetConfSetting("MonitorSystemState.(Default)", 1);
    }

    // Both cameras transmit at the period, each with a window that shows
    // pictures.
    bool Stream(uint32_t periodUs) {
        if (!ok) return false;
        if (periodUs == period) return true;
        if (period != 0 && !Halt()) return false;
        SetConfSetting("VNHWLib.Demo_Device.StreamThreadFramePeriod", periodUs);
        window->ToolButtonOf(ui().actionStart)->click();  // Start transmission on all cameras
        for (int i = 0; i < 2; ++i) {
            CameraModel* camera = cameras[i];
            if (!RunEventsUntil([&] { return camera->GetState() == 2 && window->pictureWindowOf(camera); }))
                return ok = false;
            windows[i] = window->pictureWindowOf(camera);
            shown.Watch(windows[i]);
        }
        // The window on top shows pictures once the windows' first layouts
        // are behind; then, side by side, both do.
        const long from = shown.shown;
        if (!RunEventsUntil([&] { return shown.shown >= from + 4; })) return ok = false;
        ui().actionTile_Horizontally->trigger();
        const long tiled = shown.LeastShown();
        if (!RunEventsUntil([&] { return shown.LeastShown() >= tiled + 4; })) return ok = false;
        period = periodUs;
        return true;
    }

    bool Halt() {
        window->ToolButtonOf(ui().actionStop)->click();  // Stop transmission on all cameras
        period = 0;
        return ok = RunEventsUntil([&] { return cameras[0]->GetState() == 0 && cameras[1]->GetState() == 0; });
    }

    Ui_MainWindow& ui() { return window->pimpl()->form; }

    std::unique_ptr<MainWindow> window;
    GrabberModel* grabber = nullptr;
    CameraModel* cameras[2] = {};
    PictureWindow* windows[2] = {};
    ShownFrames shown;
    uint32_t period = 0;
    bool ok = false;
};

std::unique_ptr<DisplayStage>& StageSlot() {
    static std::unique_ptr<DisplayStage> stage;
    return stage;
}

DisplayStage& Stage() {
    std::unique_ptr<DisplayStage>& stage = StageSlot();
    if (!stage) {
        VNFGGuiBench::TakeDemoDevice([] { StageSlot().reset(); });
        stage = std::make_unique<DisplayStage>();
    }
    return *stage;
}

uint64_t FramesReceived(CameraModel* camera) { return __atomic_load_n(&camera->frameCounter, __ATOMIC_ACQUIRE); }

void TwoCamerasGuiTimePerShownFrame(benchmark::State& state) {
    DisplayStage& stage = Stage();
    if (!stage.Stream(static_cast<uint32_t>(state.range(0)))) {
        state.SkipWithError("the two cameras did not stream into their windows");
        return;
    }
    uint64_t received = 0, accepted = 0;
    for (int i = 0; i < 2; ++i) {
        received -= FramesReceived(stage.cameras[i]);
        accepted -= stage.windows[i]->acceptedFrameCount();
    }
    const long shown = stage.shown.shown, paints = stage.shown.paints, least = stage.shown.LeastShown();
    QElapsedTimer wall;
    wall.start();
    const double cpu = GuiThreadCpuSeconds();
    for (auto _ : state) {
        const long before = stage.shown.shown;
        if (!RunEventsUntil([&] { return stage.shown.shown > before; }, 5000)) {
            state.SkipWithError("no frame shown for 5 s");
            return;
        }
    }
    const double cpuSeconds = GuiThreadCpuSeconds() - cpu;
    const double seconds = static_cast<double>(wall.nsecsElapsed()) * 1e-9;
    for (int i = 0; i < 2; ++i) {
        received += FramesReceived(stage.cameras[i]);
        accepted += stage.windows[i]->acceptedFrameCount();
    }
    const double shownFrames = static_cast<double>(stage.shown.shown - shown);
    state.counters["gui_us_per_shown"] = cpuSeconds * 1e6 / shownFrames;
    state.counters["shown"] = shownFrames;
    state.counters["shown_least"] = static_cast<double>(stage.shown.LeastShown() - least);
    state.counters["paints"] = static_cast<double>(stage.shown.paints - paints);
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["received"] = static_cast<double>(received);
    state.counters["shown_per_s"] = shownFrames / seconds;
    state.counters["received_per_s"] = static_cast<double>(received) / seconds;
    state.counters["gui_cpu_pct"] = 100.0 * cpuSeconds / seconds;
    const ImageParameters& p = stage.windows[0]->imageParameters();
    state.SetLabel(QStringLiteral("%1x%2 format %3, view %4x%5")
                       .arg(p.width)
                       .arg(p.height)
                       .arg(p.imageFormat)
                       .arg(stage.windows[0]->form()->graphicsView->viewport()->width())
                       .arg(stage.windows[0]->form()->graphicsView->viewport()->height())
                       .toStdString());
}
// The default frame period (25 frames a second, the windows' own limit) and
// a camera four times as fast, whose surplus the windows' intake drops.
BENCHMARK(TwoCamerasGuiTimePerShownFrame)->Arg(40000)->Arg(10000)->Iterations(60)->Unit(benchmark::kMicrosecond);

void ShowFrameFloor(benchmark::State& state) {
    DisplayStage& stage = Stage();
    if (!stage.Stream(stage.period != 0 ? stage.period : 40000)) {
        state.SkipWithError("the two cameras did not stream into their windows");
        return;
    }
    // The same frame size and format as the first camera's, and its view's
    // size; the cameras stop so that this thread draws alone.
    const ImageParameters p = stage.windows[0]->imageParameters();
    const QSize view = stage.windows[0]->form()->graphicsView->viewport()->size();
    // What the views paint into: the main window's backing store.
    QImage::Format screen = QImage::Format_RGB32;
    QPaintDevice* store = stage.window->backingStore() ? stage.window->backingStore()->paintDevice() : nullptr;
    if (store && store->devType() == QInternal::Image) screen = static_cast<QImage*>(store)->format();
    if (!stage.Halt()) {
        state.SkipWithError("the cameras did not stop");
        return;
    }
    if (p.imageFormat != QImage::Format_Indexed8) {
        state.SkipWithError("the floor is written for 8-bit grey frames");
        return;
    }
    std::vector<uchar> frame(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uchar>(i % static_cast<size_t>(p.width));
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
    QImage source(frame.data(), p.width, p.height, p.width, QImage::Format_Indexed8);
    source.setColorTable(grey);
    QImage target(view, screen);
    const bool convert = state.range(0) != 0;
    QPixmap ready = QPixmap::fromImage(source);
    for (auto _ : state) {
        if (convert) ready = QPixmap::fromImage(source);
        QPainter painter(&target);
        painter.drawPixmap(0, 0, ready);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2 into %3x%4 format %5")
                       .arg(p.width)
                       .arg(p.height)
                       .arg(view.width())
                       .arg(view.height())
                       .arg(static_cast<int>(screen))
                       .toStdString());
}
BENCHMARK(ShowFrameFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
