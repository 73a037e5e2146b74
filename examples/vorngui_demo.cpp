// The widget library's main road on made-up devices:
//   vorngui_demo --picture [--screenshot FILE]   a picture window in an MDI
//       area showing a moving 12-bit test pattern, two bytes a sample (with --screenshot also
//       its histogram window, as FILE with "-histogram" before ".png");
//   vorngui_demo --form [--search TEXT] [--screenshot FILE]   the parameter
//       form of a small camera feature tree, filtered by TEXT;
//   vorngui_demo --colour [--screenshot FILE]    the colour-correction tabs of
//       a made-up colour camera and its grabber, on the colour bars;
//   vorngui_demo --advanced [--screenshot FILE]  the advanced device dialog
//       with a register range read from a made-up register space.
// With --screenshot the window is written as a PNG once it shows its content,
// and the program ends.
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "HistogramDialog.h"
#include "HistogramWidget.h"
#include "PictureMdiSubWindow.h"
#include "PictureWindow.h"
#include "PictureWindowModel.h"
#include "PictureWindowUi.h"
#include "UsagePlot.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "CameraAdvanced.h"
#include "ColorCorrectionTabWidget.h"
#include "DeviceRegisters.h"
#include "VORNParametersBaseForm.h"
#include "VORN_ParameterModel.h"
#include "VNSettings.h"

namespace {

// ---- picture source --------------------------------------------------------

class PatternSource : public PictureWindowModel {
public:
    // A row is 640 samples of two bytes, so BPL is 1280 and a whole frame takes 614400 bytes.
    static constexpr int W = 640, H = 480, BPL = W * 2;

    PatternSource() : m_frame(size_t(BPL) * H) {}
    // frameCopy points into m_frame, which is destroyed before the base class destructor runs.
    // Clearing it keeps the base from seeing a pointer to freed storage.
    ~PatternSource() override { frameCopy = nullptr; }

    bool GetSourceFlag() override { return false; }
    bool IsVideoSource() override { return false; }
    uint32_t GetFrameIndex() override { return frameIndex; }
    double GetActualFrameRate() override { return 50.0; }
    bool SetParameter(int, const QString&, const QVariant&) override { return false; }
    QVariant GetParameter(int source, const QString& name) override {
        // Only source 1 has values; other sources and unknown names give an invalid QVariant,
        // which callers can tell from a real 0.
        if (source != 1) return QVariant();
        if (name == QLatin1String("Width")) return W;
        if (name == QLatin1String("Height")) return H;
        if (name == QLatin1String("ColorChannelValueMax")) return 4095;
        return QVariant();
    }
    using PictureWindowModel::GetParameter;
    bool GetPixelFormat(int, _VIDEO_PIXELIF*, int* code) override {
        // The data type goes above the low eight bits and the sample width into them; the shift
        // binds tighter than the OR.
        if (code) *code = DATA_TYPE_MONO << 8 | DATA_WIDTH_12BIT;
        return true;
    }
    bool StopAcquisition() override { return true; }
    const void* GetFramePointer(int) override { return nullptr; }
    uint64_t GetFramesInStream() override { return 0; }
    QString GetSourceName() override { return QStringLiteral("Pattern"); }
    QString GetDisplayName() override { return QStringLiteral("Test pattern"); }
    void SetState(int s) override { state = s; }

    // One frame of the pattern, `t` frames into the stream, handed on as the
    // model's copy.
    void next(int t) {
        for (int y = 0; y < H; ++y) {
            uint8_t* row = m_frame.data() + size_t(y) * BPL;
            for (int x = 0; x < W; ++x) {
                const int v = sample(x, y, t);
                // Samples are stored low byte first: 0x0ABC becomes BC, then 0A.
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
            }
        }
        // The pointer and the index change under one lock, so a reader that takes it gets a
        // matching pair.
        frameMutex.lock();
        frameCopy = m_frame.data();
        frameIndex = uint32_t(t);
        frameMutex.unlock();
        // The counter rises only after the frame fields are set. With release order, a thread that
        // reads the new count with acquire order also sees those fields; the signal follows last.
        __atomic_add_fetch(&frameCounter, 1, __ATOMIC_RELEASE);
        emit newPictureFrame();
    }

private:
    // Grey bars on top, a horizontal ramp below, a ring and a moving bar.
    static int sample(int x, int y, int t) {
        int v;
        // The top quarter has eight bars of 80 pixels: x = 80 gives step 1 and the value 585, x =
        // 639 gives step 7 and 4095. Below it the ramp runs from 0 at x = 0 to 4095 at x = 639,
        // with 2050 at x = 320.
        if (y < H / 4)
            v = (x * 8 / W) * 4095 / 7;
        else
            v = x * 4095 / (W - 1);
        const double dx = x - W / 2.0, dy = y - H * 0.6, r = std::sqrt(dx * dx + dy * dy);
        // The ring is centred on (320, 288) and inverts what lies beneath: at (415, 288) the
        // ramp's 2659 becomes 1436.
        if (r > 90 && r < 100) v = 4095 - v;
        // The bar moves 4 pixels a frame and is back at x = 0 after 160 frames. Away from the
        // edges it covers 11 columns, the centre and 5 on either side.
        if (std::abs(x - (t * 4) % W) < 6 && y >= H / 4) v = 4095;
        // Drawn last, so it also covers the moving bar. The 16-pixel checks fill rows 433 to 479,
        // and neither the grey bars, the ramp nor its inversion yields exactly 2048; the histogram
        // check in main relies on that value being present.
        if ((x / 16 + y / 16) % 2 == 0 && y > H - 48) v = 2048;
        return v & 0xFFF;
    }
    std::vector<uint8_t> m_frame;
};

// ---- parameter model -------------------------------------------------------

class DemoCamera : public VORN_ParameterModel {
public:
    DemoCamera() {
        // Nodes are added in the order in which they are later reported, so a parent has to be
        // added before its children and a list's entries directly after the list.
        NodeDescriptor* root = add(8, "Root", nullptr, 0);
        NodeDescriptor* info = add(8, "DeviceControl", root, 1);
        str(add(6, "DeviceVendorName", info, 2, false), "Demo Instruments");
        str(add(6, "DeviceModelName", info, 2, false), "Pattern camera 12");
        str(add(6, "DeviceUserID", info, 2), "Camera_1");
        NodeDescriptor* format = add(8, "ImageFormatControl", root, 1);
        integer(add(2, "Width", format, 2), 16, 4096, 16, 640);
        integer(add(2, "Height", format, 2), 2, 3072, 2, 480);
        NodeDescriptor* offsetX = add(2, "OffsetX", format, 2);
        integer(offsetX, 0, 0x1000, 4, 0x20);
        offsetX->representation = 4;
        NodeDescriptor* pixel = add(9, "PixelFormat", format, 2);
        // Replaces the default of 100 with one less than the number of entries: 2 for these three,
        // 3 for the four of GainSelector.
        pixel->intMax = 2;
        // The current value is that of an entry, here Mono12p, and not the entry's position in the
        // list.
        pixel->intValue = 0x01100005;
        entry(pixel, "Mono8", 0x01080001);
        entry(pixel, "Mono12p", 0x01100005);
        // The last argument clears isReadable for this entry alone; the entry is still reported
        // with the others.
        entry(pixel, "Mono16", 0x01100007, false);
        add(3, "ReverseX", format, 2)->intValue = 0;
        NodeDescriptor* analog = add(8, "AnalogControl", root, 1);
        NodeDescriptor* sel = add(9, "GainSelector", analog, 2);
        sel->isSelector = true;
        sel->intMax = 3;
        sel->intValue = 0;
        entry(sel, "All", 0);
        entry(sel, "Red", 1);
        entry(sel, "Green", 2);
        entry(sel, "Blue", 3);
        NodeDescriptor* gain = add(5, "Gain", analog, 2);
        // Ties Gain to the selector by name, so this text must match the name of the node added
        // above.
        gain->selectorName = "GainSelector";
        gain->floatMax = 48;
        gain->floatInc = 0.1;
        gain->floatPrecision = 2;
        gain->floatValue = 6.02;
        NodeDescriptor* acq = add(8, "AcquisitionControl", root, 1);
        add(4, "AcquisitionStart", acq, 2);
        NodeDescriptor* exposure = add(5, "ExposureTime", acq, 2);
        exposure->floatMin = 10;
        exposure->floatMax = 1e6;
        exposure->floatInc = 1;
        exposure->floatPrecision = 1;
        exposure->floatValue = 10000;
        NodeDescriptor* transport = add(8, "TransportLayerControl", root, 1);
        NodeDescriptor* ip = add(2, "GevCurrentIPAddress", transport, 2, false);
        ip->representation = 5;
        ip->intValue = 0xC0A80114;
        NodeDescriptor* mac = add(2, "GevMACAddress", transport, 2, false);
        mac->representation = 6;
        mac->intValue = 0x000A1B2C3D4E;
        // The descriptor keeps only a pointer to these bytes, so they are static to outlive the
        // constructor. Their number travels separately in intMax.
        static const uint8_t key[] = {0x0A, 0xFF, 0x10, 0x42};
        NodeDescriptor* reg = add(7, "DeviceKey", transport, 2);
        reg->intMax = 4;
        reg->stringValue = key;
    }
    // Reports each node to each listener in stored order. A list node is reported twice:
    // PixelFormat comes first as a new parameter at depth 2, then its three entries follow at
    // depth 0, and then it comes again with its value, when the listeners have already been given
    // the entries.
    int GetParameterDefinitions() override {
        for (auto& n : m_nodes) {
            for (VORN_ParameterListenner* l : m_listenners) l->ParameterCallback(this, &n.first, n.second);
            if (n.first.interfaceType == 9) m_pendingEnum = &n.first;
            // m_pendingEnum is the latest type 9 node, so a run of type 10 nodes needs one ahead
            // of it; without it the pointer would still be null here.
            if (n.first.interfaceType == 10 && isLast(n.first)) {
                // The reason is changed in a copy, so the stored node keeps NewParameter and a
                // second walk reports the same sequence.
                NodeDescriptor v = *m_pendingEnum;
                v.reason = NewParameterValue;
                for (VORN_ParameterListenner* l : m_listenners) l->ParameterCallback(this, &v, 0);
            }
        }
        return 0x3000;
    }
    bool SetParameter(const QString& name, const QVariant& value) override {
        // Values set here go into a map of their own; the nodes, and so the definitions reported
        // from them, stay as the constructor made them.
        m_values[name] = value;
        return true;
    }
    // A name that was never set gives an invalid QVariant, and the lookup leaves an empty entry
    // for it in the map.
    QVariant GetParameter(const QString& name) override { return m_values[name]; }
    bool SaveParameterInHistory(const QString&, const QVariant&) override { return true; }
    bool GetPixelFormat(_VIDEO_PIXELIF*, int*) override { return false; }
    int InvalidateParameters() override { return 0x3000; }
    int GetLoadedConfigurationParameters(VORN::NodesHistory&) override { return 0x3000; }

private:
    // Starts a node with common defaults, among them a range up to 100 in steps of 1 and no
    // selector value (-1), and returns it for the caller to adjust. The pointer stays usable as a
    // parent for later nodes.
    NodeDescriptor* add(int type, const char* name, NodeDescriptor* parent, int depth, bool writable = true) {
        NodeDescriptor d{};
        d.reason = NewParameter;
        d.interfaceType = type;
        d.name = d.displayName = name;
        d.toolTip = name;
        d.description = "A feature of the demo camera.";
        d.isAvailable = d.isReadable = true;
        d.isWritable = writable;
        d.representation = 7;
        d.visibility = NodeVisibility_Beginner;
        d.intInc = 1;
        d.intMax = 100;
        d.parent = parent;
        d.selectorValue = -1;
        // Type 10 nodes are stored with depth 0 whatever depth is passed in.
        m_nodes.push_back({d, type == 10 ? 0 : depth});
        return &m_nodes.back().first;
    }
    void entry(NodeDescriptor* e, const char* name, long long value, bool readable = true) {
        NodeDescriptor* d = add(10, name, e, 0);
        d->reason = NewEnumEntry;
        // An entry carries its value in both intMin and intValue.
        d->intMin = d->intValue = value;
        d->isReadable = readable;
    }
    static void integer(NodeDescriptor* d, long long min, long long max, long long inc, long long value) {
        d->intMin = min, d->intMax = max, d->intInc = inc, d->intValue = value;
    }
    // Stores the pointer without copying, so the text must live as long as the node; string
    // literals do.
    static void str(NodeDescriptor* d, const char* text) { d->stringValue = reinterpret_cast<const uint8_t*>(text); }
    // Finds the node by its address, so it must be given a reference to the stored element and not
    // to a copy. A type 10 node is the last of its list when the deque ends after it or another
    // type follows.
    bool isLast(const NodeDescriptor& d) const {
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
            if (&it->first == &d) return std::next(it) == m_nodes.end() || std::next(it)->first.interfaceType != 10;
        return false;
    }

    // A deque, because adding at its end leaves earlier elements where they are. The parent
    // pointers and the pointers returned by add would dangle if a vector had to grow.
    std::deque<std::pair<NodeDescriptor, int>> m_nodes;
    NodeDescriptor* m_pendingEnum = nullptr;
    std::map<QString, QVariant> m_values;
};

// A colour camera and its grabber: the camera reports its colour selectors
// and gains, the grabber its colour-transformation matrix.
class DemoColourDevice : public VORN_ParameterModel {
public:
    int GetParameterDefinitions() override { return 0x3000; }
    bool SetParameter(const QString&, const QVariant&) override { return true; }
    QVariant GetParameter(const QString&) override { return QVariant(); }
    bool SaveParameterInHistory(const QString&, const QVariant&) override { return true; }
    // Fills in only the pixel description, which must not be null; the second argument is left
    // untouched.
    bool GetPixelFormat(_VIDEO_PIXELIF* pixel, int*) override {
        pixel->data_width = DATA_WIDTH_10BIT;
        pixel->data_subtype = DATA_SUBTYPE_BAYER_RG;
        pixel->data_type = DATA_TYPE_BAYER;
        return true;
    }
    int InvalidateParameters() override {
        const char* matrix[] = {"RR", "GR", "BR", "RG", "GG", "BG", "RB", "GB", "BB"};
        for (int i = 0; i < 9; ++i) {
            const std::string name = std::string("ColorTransformation") + matrix[i];
            // Indexes 0, 4 and 8 are RR, GG and BB, so the diagonal gets 1.0 and the other six
            // coefficients 0.125. The name's string lives until the listeners have returned.
            report(NewParameterValue, name.c_str(), i % 4 == 0 ? 1.0 : 0.125);
        }
        return 0x3000;
    }
    int GetLoadedConfigurationParameters(VORN::NodesHistory&) override { return 0x3000; }

    // Builds a descriptor on the stack and hands its address to the listeners attached at that
    // moment. It is gone once the call returns, so a listener must copy what it wants to keep.
    void report(int reason, const char* name, double value = 0, int64_t selector = -1) {
        NodeDescriptor d{};
        d.reason = reason;
        d.name = d.displayName = name;
        d.isAvailable = d.isReadable = d.isWritable = true;
        d.floatValue = value;
        d.selectorValue = selector;
        for (VORN_ParameterListenner* l : m_listenners) l->ParameterCallback(this, &d, 0);
    }
    // Announces the selectors first and then the values for selector positions 0 to 3: the gains
    // 1.0, 1.75, 1.0 and 2.25, and the black levels 0, 16, 32 and 48.
    void reportCamera() {
        for (const char* selector : {"GainSelector", "BlackLevelSelector", "LUTSelector", "LUTValueAll"})
            report(NewParameter, selector);
        report(NewParameterValue, "PixelFormat");
        const double gains[] = {1.0, 1.75, 1.0, 2.25};
        for (int s = 0; s < 4; ++s) report(NewParameterValue, "Gain", gains[s], s);
        for (int s = 0; s < 4; ++s) report(NewParameterValue, "BlackLevel", 16.0 * s, s);
    }
};

// Register spaces of a made-up device: every byte holds its address's low
// byte, so a read shows a counting pattern.
class DemoRegisters : public DeviceRegisters::DataTransport {
public:
    virtual ~DemoRegisters() = default;
    QByteArray Read(const QString&, int, quint64 address, unsigned length) override {
        QByteArray bytes;
        // Reading 4 bytes from 0xFE gives FE, FF, 00, 01: the mask makes the pattern start again
        // every 256 addresses.
        for (unsigned i = 0; i < length; ++i) bytes.append(static_cast<char>((address + i) & 0xFF));
        return bytes;
    }
    // Writes are dropped, so a later read of the same range still shows the counting pattern.
    void Write(const QString&, int, quint64, unsigned, const QByteArray&) override {}
};

class DemoDelegate : public VORNParametersFormDefaultDelegate {
public:
    QString ConstructDocumentationText(QtVariantProperty* p) override {
        // One arg call fills both places marked %1, so for Gain the heading and the sample call
        // both show that name.
        return QStringLiteral("<b>%1</b>\nVNFG_GetCameraValue(camera, \"%1\", &value);").arg(p->propertyName());
    }
};

// Returns 0 or 1, which the callers use directly as the program's exit status.
int writeShot(QWidget* widget, const QString& file) {
    if (widget->grab().save(file, "PNG")) return 0;
    std::fprintf(stderr, "vorngui_demo: cannot write %s\n", qUtf8Printable(file));
    return 1;
}

// A line edit's clear button fades in and out through an animation that has
// no parent and frees itself only when it ends. The window is written, and
// the program ends, once every such fade has reached the state its text asks
// for: the picture shows the settled button and no animation is left running
// at exit.
bool clearButtonsSettled(const QWidget* window) {
    // Searches the window's whole tree for line edits, while the inner search takes only the
    // direct children of each one.
    for (const QLineEdit* line : window->findChildren<QLineEdit*>()) {
        if (!line->isClearButtonEnabled()) continue;
        const qreal wanted = line->text().isEmpty() ? 0.0 : 1.0;
        for (const QToolButton* button : line->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A button that is hidden has no fade: one that fades out hides when it ends.
            const QVariant opacity = button->property("opacity");
            // The comparison is exact, so an opacity of 0.4 on the way to 1.0 still counts as
            // unsettled. Buttons without an opacity property are passed over.
            if (button->isVisible() && opacity.isValid() && opacity.toReal() != wanted) return false;
        }
    }
    return true;
}

// Writes the window once it has shown itself for a moment and its clear
// buttons have settled (or, should a fade never end, after a few seconds),
// then ends the program.
void shootWhenSettled(QApplication& app, QWidget* window, const QString& file, int& rc) {
    auto* poll = new QTimer(window);
    QElapsedTimer waited;
    waited.start();
    // The elapsed timer is captured by value, and the copy keeps the same starting point. The 5000
    // ms limit therefore includes the 300 ms before polling begins. With window as the context,
    // the connection ends when the window is destroyed.
    QObject::connect(poll, &QTimer::timeout, window, [&app, window, file, &rc, poll, waited] {
        if (!clearButtonsSettled(window) && waited.elapsed() < 5000) return;
        poll->stop();
        rc = writeShot(window, file);
        // A fade that ended asked for its own deletion: let that happen first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.quit();
    });
    // The first check comes about 320 ms after the call, 300 ms of delay and one 20 ms interval,
    // and then repeats every 20 ms.
    QTimer::singleShot(300, poll, [poll] { poll->start(20); });
}

}  // namespace

// The settings library keeps the settings of this program's run in its
// memory: the user's settings files are read but left as they were.
extern "C" int VNSettingsProcessOnly() { return 1; }

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The picture window and the parameter form on made-up devices."));
    parser.addHelpOption();
    const QCommandLineOption picture(QStringLiteral("picture"), QStringLiteral("Shows a live test pattern."));
    const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("Shows a camera's parameter form."));
    const QCommandLineOption colour(QStringLiteral("colour"), QStringLiteral("Shows the colour-correction tabs."));
    const QCommandLineOption advanced(QStringLiteral("advanced"), QStringLiteral("Shows the advanced device dialog."));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Filters the form by <text>."),
                                    QStringLiteral("text"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Writes a PNG of the window to <file> and ends."),
                                        QStringLiteral("file"));
    parser.addOptions({picture, form, colour, advanced, search, screenshot});
    // Ends the program itself for the help option and for options it doesn't know.
    parser.process(app);
    // Each set option counts as 1, so both no mode and two modes at once fail the test and end
    // with status 2.
    if (int(parser.isSet(picture)) + int(parser.isSet(form)) + int(parser.isSet(colour)) +
            int(parser.isSet(advanced)) != 1) {
        std::fprintf(stderr, "vorngui_demo: give one of --picture, --form, --colour and --advanced\n");
        return 2;
    }
    const bool shot = parser.isSet(screenshot);
    int rc = 0;

    if (parser.isSet(advanced)) {
        // Declared before the dialog and so destroyed after it: the tool inside the dialog is
        // given only the address.
        DemoRegisters registers;
        CameraAdvanced dialog(QStringLiteral("Advanced: Demo grabber"));
        DeviceRegisters* tool = dialog.deviceRegisters();
        tool->transport = &registers;
        tool->SetSpaces({{QStringLiteral("Regular registers"), QStringLiteral("BAR 0 of the grabber")},
                         {QStringLiteral("I2C"), QStringLiteral("I2C targets")}});
        QJsonObject presets{{QStringLiteral("Board information"),
                             QJsonObject{{"space", "Regular registers"}, {"port", -1}, {"start", 0x40}, {"bytes", 64}}}};
        tool->SetPresets(&presets);
        // Loading the preset has to come before the click, which reads the chosen range through
        // the transport. From 0x40 on, the 64 bytes run from 40 to 7F.
        tool->LoadPresetByKey(QStringLiteral("Board information"));
        // The button is found by its object name, so renaming it in the form would make this
        // lookup return null.
        tool->findChild<QPushButton*>(QStringLiteral("pushButtonRead"))->click();
        dialog.show();
        if (!shot) return dialog.exec();
        shootWhenSettled(app, &dialog, parser.value(screenshot), rc);
        app.exec();
        return rc;
    }

    if (parser.isSet(colour)) {
        // Both models are declared ahead of the tabs, so they are still there while the tabs are
        // being destroyed.
        DemoColourDevice grabber, camera;
        ColorCorrectionTabWidget tabs;
        tabs.setWindowTitle(QStringLiteral("Colour correction"));
        tabs.SetMixerModel(&grabber);
        tabs.SetCameraModel(&camera);
        // Reports go only to listeners already attached, so this has to follow the call that hands
        // over the camera.
        camera.reportCamera();
        tabs.resize(560, 760);
        tabs.show();
        tabs.SwitchTab(1);
        if (!shot) return app.exec();
        shootWhenSettled(app, &tabs, parser.value(screenshot), rc);
        app.exec();
        return rc;
    }

    if (parser.isSet(picture)) {
        // Declared before the main window, so the picture window, which is given a reference to
        // it, is destroyed first.
        PatternSource source;
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("vorngui_demo"));
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(760, 640);
        auto* sub = new PictureMdiSubWindow;
        sub->maxAvailableSize = QSize(740, 600);
        auto* window = new PictureWindow(source, sub, true);
        if (!window->initialized) return 1;
        sub->setWidget(window);
        sub->setWindowTitle(source.GetDisplayName());
        area->addSubWindow(sub);
        main.show();
        sub->show();
        int t = 0;
        QTimer frames;
        QObject::connect(&frames, &QTimer::timeout, [&] { source.next(t++); });
        // One frame every 20 ms matches the 50 frames per second that the source reports.
        frames.start(20);
        if (!shot) return app.exec();
        // The window with its tool bars first, then its histogram window once
        // the histogram has been drawn.
        QTimer check;
        bool windowShot = false;
        QObject::connect(&check, &QTimer::timeout, [&] {
            // Waits until the window holds an image and 30 frames have been made, which takes at
            // least 0.6 s at 20 ms a frame.
            if (window->shownImage().isNull() || t < 30) return;
            if (!windowShot) {
                // The flag makes the main window's picture a single event. The histogram is opened
                // here, and later ticks of the timer wait for it to fill.
                windowShot = true;
                rc = writeShot(&main, parser.value(screenshot));
                window->form()->actionHistogram->trigger();
                return;
            }
            HistogramDialog* histogram = window->histogramDialog();
            // The checkerboard puts 2048 into each frame, so a zero count there means that the
            // histogram hasn't taken in a frame yet.
            if (!histogram || histogram->histogramWidget()->plots()[0]->values().value(2048) == 0) return;
            QString file = parser.value(screenshot);
            // shot.png becomes shot-histogram.png; a name without that ending gets the suffix at
            // its end.
            file.insert(file.endsWith(QLatin1String(".png")) ? file.size() - 4 : file.size(),
                        QLatin1String("-histogram"));
            // Combined with OR so that a failure to write the first picture isn't hidden by
            // success with the second.
            rc |= writeShot(histogram, file);
            app.quit();
        });
        check.start(50);
        app.exec();
        window->Disconnect();
        return rc;
    }

    // The camera and the delegate are declared before the form that is given their addresses, so
    // they outlive it.
    DemoCamera camera;
    DemoDelegate delegate;
    VORNParametersBaseForm view;
    view.setWindowTitle(QStringLiteral("Camera parameters"));
    view.SetModel(&camera);
    view.SetFormDelegate(&delegate);
    view.SetLineEditSearchVisible(true);
    view.SetCodeSampleVisible(true);
    view.SetPushButtonRefreshVisible(true);
    QObject::connect(&view, &VORNParametersBaseForm::valueChanged, &view,
                     &VORNParametersBaseForm::processPropertyValueChanged);
    // Comes after the model, the delegate and the signal are in place; the items expanded and the
    // property searched for below need the browser to be built.
    view.ConstructParametersBrowser();
    QtTreePropertyBrowser* browser = view.propertyBrowser();
    for (QtBrowserItem* item : browser->topLevelItems()) browser->setExpanded(item, true);
    for (QtProperty* p : view.propertyManager()->properties())
        if (p->propertyName() == QLatin1String("PixelFormat"))
            browser->setCurrentItem(browser->items(p).value(0));
    if (parser.isSet(search)) {
        auto* line = view.findChild<QLineEdit*>(QStringLiteral("m_pLineEditSearch"));
        line->setText(parser.value(search));
        // Setting a line edit's text from code doesn't emit textEdited, so the slot is called by
        // hand to apply the filter.
        view.on_m_pLineEditSearch_textEdited(line->text());
    }
    view.resize(520, 720);
    view.show();
    if (!shot) return app.exec();
    shootWhenSettled(app, &view, parser.value(screenshot), rc);
    app.exec();
    // rc was set by the timer's handler before the event loop ended, so a picture that couldn't be
    // written gives status 1.
    return rc;
}
