/*
 * Shows one page per camera in a widget stack, with a combo box and a scroll bar that select the
 * same index, and a short description of the selected camera above. Whichever selector moves, it
 * switches the stack, aligns the other one silently, announces the new index and refills the
 * description. Camera and grabber notifications lead to the same refill, which compares fresh
 * readings with the last ones kept in the private data and rewrites the text only on a difference.
 * The project model must be set before RefreshFromModels can fill the list.
 */
#include "CamerasStack.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <climits>
#include <cstring>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "ProjectModel.h"
#include "ViewResources.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

const char kCamerasStackOpenIcon[] = ":/toolbar/buttons/16x16/open_camera.png";
const char kCamerasStackCloseIcon[] = ":/toolbar/buttons/16x16/close_camera.png";

// The features whose change the description shows.
bool camerasStackDescribes(const char* name) {
    // Names are compared exactly and must not be null, which ParameterCallback checks beforehand.
    static const char* const described[] = {"Width",        "Height",           "PixelFormat", "DeviceUserID",
                                            "DeviceTemperature", "LinkConfig", "ConnectionConfig"};
    for (const char* feature : described)
        if (std::strcmp(name, feature) == 0) return true;
    return false;
}

QString camerasStackText(const char* text) {
    // The length is bounded by the field size, so a text that fills its field without a
    // terminating zero is not read past the end.
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, VNFGCAMERA_TEXT_SIZE)));
}

// The camera list's entry of a detected camera: its user ID, or its model
// when it has none. The same before and after the camera is described.
QString camerasStackEntry(int index, const QString& userId, const QString& model) {
    // Index 1 with user ID "Left" gives "CAMERA 1: Left"; with an empty ID the model takes that
    // place.
    return QStringLiteral("CAMERA ") + QString::number(index) + QStringLiteral(": ") +
           (userId.isEmpty() ? model : userId);
}

}  // namespace

// Holds the selected camera and the readings behind the text now on display, so that a refill can
// tell whether anything changed.
class CamerasStack_Pimpl {
public:
    CamerasStack_Pimpl() : m_scope(VNLOG_FILE_LOGGER, "[123]", "CamerasStack_Pimpl", VNLOG_LEVEL_INHERIT, nullptr) {}

    // Opened with this object and closed when the page deletes it, so the log scope spans the
    // page's life.
    VNLoggerScopeHandler<char> m_scope;
    CameraModel* selected = nullptr;
    // A start value that differs from real image sizes, so the first reading counts as a change.
    unsigned width = INT_MAX;
    unsigned height = INT_MAX;
    _VIDEO_PIXELIF pixelInterface{};
    QVariant linksMask;
    QString userId;
    const QIcon openIcon{QString::fromLatin1(kCamerasStackOpenIcon)};
    const QIcon closeIcon{QString::fromLatin1(kCamerasStackCloseIcon)};
};

// Builds the widgets by hand. The object names are part of the wiring, because the slots are found
// through them.
CamerasStack::CamerasStack(QWidget* parent) : ProjectBaseForm(parent) {
    InitViewResources();
    if (objectName().isEmpty()) setObjectName(QStringLiteral("CamerasStack"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* selectors = new QHBoxLayout;
    selectors->setObjectName(QStringLiteral("horizontalLayoutCameraSelectors"));
    m_label = new QLabel(QStringLiteral("Camera: "), this);
    m_label->setObjectName(QStringLiteral("labelCamera"));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("cameraSelectorCombo"));
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName(QStringLiteral("cameraSelectorScrollBar"));
    m_scrollBar->setInvertedControls(true);
    m_scrollBar->setMaximum(1);
    // A handle of zero size leaves only the arrows, so the scroll bar works as a previous/next
    // control.
    m_scrollBar->setStyleSheet(QStringLiteral("QScrollBar::handle:horizontal {\nwidth: 0px;\nheight: 0px;\n}\n"));
    m_openClose = new QPushButton(this);
    m_openClose->setObjectName(QStringLiteral("cameraOpenCloseButton"));
    m_openClose->setFlat(true);
    m_openClose->setIcon(QIcon(QString::fromLatin1(kCamerasStackOpenIcon)));
    selectors->addWidget(m_label);
    selectors->addWidget(m_combo, 1);
    selectors->addWidget(m_scrollBar);
    selectors->addWidget(m_openClose);
    auto* infoRow = new QHBoxLayout;
    infoRow->setObjectName(QStringLiteral("horizontalLayout4CameraInfo"));
    infoRow->setSpacing(0);
    m_info = new QTextEdit(this);
    m_info->setObjectName(QStringLiteral("textEditCameraInfo"));
    m_info->setReadOnly(true);
    m_info->setFrameShape(QFrame::NoFrame);
    m_info->setLineWidth(0);
    m_info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_info->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_info->setMaximumHeight(80);
    infoRow->addWidget(m_info);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    layout->addLayout(selectors);
    layout->addLayout(infoRow);
    layout->addWidget(m_stack, 1);
    // Connects slots named on_<object>_<signal>, so the children must already exist under their
    // final names. Renaming a widget or its slot breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);

    m_label->hide();
    // Slots that use this object are already connected, but nothing up to this point changes the
    // selection or clicks the button.
    m_pPimpl = new CamerasStack_Pimpl;
    layout->setAlignment(Qt::AlignTop);
    // The rows keep the side margins; the page keeps only top and bottom.
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(0, margins.top(), 0, margins.bottom());
    for (QHBoxLayout* row : {selectors, infoRow})
        row->setContentsMargins(margins.left(), 0, margins.right(), 0);
    m_info->viewport()->setAutoFillBackground(false);
    // Setting the text triggers the textChanged slot, which already fits the box to the empty
    // description.
    m_info->setPlainText(EmptyDescriptionText());
    setWindowIcon(QIcon(QStringLiteral(":/toolbar/buttons/16x16/video_camera.png")));
    // Stays disabled until UpdateOpenCloseButton meets a camera.
    m_openClose->setEnabled(false);
}

CamerasStack::~CamerasStack() {
    // Camera models that outlive the page (a reattached project keeps its
    // grabber open) must not call it any more.
    for (const QPointer<CameraModel>& camera : m_listenedCameras)
        if (camera) static_cast<VORN_ParameterModel*>(camera.data())->UnregisterParameterListenner(this);
    delete m_pPimpl;
}

// ---- description texts ----

QString CamerasStack::DepthText(const _VIDEO_PIXELIF& pixelInterface) {
    static const char* const depths[] = {"? bits", "8 bits", "10 bits", "12 bits", "14 bits", "16 bits"};
    // The code is an index into the table: 3 gives "12 bits", 0 gives "? bits", and 6 or more
    // gives an empty text.
    const unsigned code = pixelInterface.data_width;
    return code < 6 ? QString::fromLatin1(depths[code]) : QString();
}

QString CamerasStack::TypeText(const _VIDEO_PIXELIF& pixelInterface) {
    struct Row {
        const char* type;
        const char* subtypes[4];
    };
    // The row is chosen by data_type, so the order of the rows is fixed by those codes and a new
    // type belongs at the end.
    static const Row rows[] = {
        {"", {nullptr, nullptr, nullptr, nullptr}},
        {"Mono", {nullptr, nullptr, nullptr, nullptr}},
        {"Planar", {" (R, Y)", " (G, U, Cb)", " (B, V, Cr)", nullptr}},
        {"Bayer", {" (G, R / B, G)", " (R, G / G, B)", " (G, B / R, G)", " (B, G / G, R)"}},
        {"RGB", {nullptr, nullptr, nullptr, nullptr}},
        {"RGBa", {nullptr, nullptr, nullptr, nullptr}},
        {"YUV", {"_411", "_422", "_444", nullptr}},
        {"YCbCr601", {"_411", "_422", "_444", nullptr}},
        {"YCbCr709", {"_411", "_422", "_444", nullptr}},
    };
    const unsigned type = pixelInterface.data_type;
    // A type beyond the table gives an empty text instead of reading past its last row.
    if (type >= sizeof(rows) / sizeof(rows[0])) return QString();
    QString text = QString::fromLatin1(rows[type].type);
    // Subtypes count from 1, hence the minus one. Type 3 with subtype 2 gives "Bayer (R, G / G,
    // B)", type 6 with subtype 2 gives "YUV_422". Subtype 0 or an empty slot leaves the bare type
    // name.
    const unsigned subtype = pixelInterface.data_subtype;
    if (subtype >= 1 && subtype <= 4 && rows[type].subtypes[subtype - 1])
        text += QString::fromLatin1(rows[type].subtypes[subtype - 1]);
    return text;
}

// Puts each label and its value on one line, separated by a tab. Width 1920 and height 1080 appear
// as "1920x1080", and the format line joins depth and type with a comma.
QString CamerasStack::DescriptionText(const Description& d) {
    return QStringLiteral("Vendor:\t") + d.vendor + QStringLiteral("\nModel:\t") + d.model +
           QStringLiteral("\nUserID:\t") + d.userId + QStringLiteral("\nResolution:\t") + QString::number(d.width) +
           QLatin1Char('x') + QString::number(d.height) + QStringLiteral("\nFormat:\t") + DepthText(d.pixelInterface) +
           QStringLiteral(", ") + TypeText(d.pixelInterface) + QStringLiteral("\nHost links:\t") + d.hostLinks;
}

const QString& CamerasStack::EmptyDescriptionText() {
    // Built once and kept for the program's life, which is what allows returning a reference.
    static const QString text = QStringLiteral("Vendor:\t") + QStringLiteral("\n") + QStringLiteral("Model:\t") +
                                QStringLiteral("\n") + QStringLiteral("Resolution:\t") + QStringLiteral("\n") +
                                QStringLiteral("Format:\t");
    return text;
}

// ---- pages ----

void CamerasStack::AddCameraPage(ProjectBaseForm* page) {
    // The count before insertion is the new page's index, so the first page becomes "Camera 0" and
    // the scroll bar's maximum equals the last index.
    const int n = m_stack->count();
    // The page must be in the stack before its combo entry exists, because the first entry becomes
    // current at once and its slot selects that page.
    m_stack->addWidget(page);
    const QString entry = QStringLiteral("Camera ") + QString::number(n);
    m_entries.append(entry);
    m_combo->addItem(entry);
    m_scrollBar->setMaximum(n);
}

void CamerasStack::SetSelectedCamera(int index) {
    // Goes through the combo box, so its slot brings the stack, the scroll bar and the listeners
    // along.
    if (m_combo->currentIndex() != index) m_combo->setCurrentIndex(index);
}

template <typename Pass>
void CamerasStack::ForEachPage(Pass pass) {
    // Widgets in the stack that are not project forms are passed over.
    for (int i = 0; i < m_stack->count(); ++i)
        if (auto* page = qobject_cast<ProjectBaseForm*>(m_stack->widget(i))) pass(page);
}

void CamerasStack::SetProjectModel(ProjectModel* project) {
    // The base class takes the model first, so this page already has it when the camera pages
    // receive theirs.
    ProjectBaseForm::SetProjectModel(project);
    ForEachPage([project](ProjectBaseForm* page) { page->SetProjectModel(project); });
}

bool CamerasStack::ApplyToProject() {
    ForEachPage([](ProjectBaseForm* page) { page->ApplyToProject(); });
    return true;
}

// Can run repeatedly: it connects to the grabber, refills the list, listens to the detected
// cameras and then refreshes the pages. Without a grabber only the pages are refreshed.
void CamerasStack::RefreshFromModels() {
    GrabberModel* grabber = projectModel ? projectModel->GetGrabberModel() : nullptr;
    if (grabber) {
        // Unique connections keep a second refresh from making each slot run twice per signal.
        connect(grabber, &GrabberModel::newCameraSet, this, &CamerasStack::on_newCameraSet, Qt::UniqueConnection);
        connect(grabber, &GrabberModel::newCameraOpen2, this, &CamerasStack::on_cameraOpen2, Qt::UniqueConnection);
        connect(grabber, &GrabberModel::cameraClosed, this, &CamerasStack::on_cameraClosed, Qt::UniqueConnection);
        RefillCamerasList();
        // Entries whose camera model has been deleted have turned null and are removed before the
        // new ones join.
        m_listenedCameras.removeAll(QPointer<CameraModel>());
        for (int i = 0; i < grabber->GetDetectedCameras(); ++i)
            if (CameraModel* camera = grabber->GetCamera(i)) {
                static_cast<VORN_ParameterModel*>(camera)->RegisterParameterListenner(this);
                // This list is what the destructor uses to unregister, so each registered camera
                // has to be in it, once.
                if (!m_listenedCameras.contains(camera)) m_listenedCameras.append(camera);
            }
    }
    ForEachPage([](ProjectBaseForm* page) { page->RefreshFromModels(); });
}

// Needs a project model with a grabber, which the caller has checked.
void CamerasStack::RefillCamerasList() {
    VNLOG_SCOPE_MSG(scope, "[445]");
    GrabberModel* grabber = projectModel->GetGrabberModel();
    // With a single possible camera there is nothing to choose, so both selectors are hidden.
    const bool many = grabber->GetMaxCameras() >= 2;
    m_combo->setVisible(many);
    m_scrollBar->setVisible(many);
    // Clearing a filled combo box moves its index to -1, and the slot runs with that value; the
    // description then returns early. Adding the entries makes index 0 current and runs the slot
    // again.
    m_combo->clear();
    m_entries.clear();
    // A negative count is treated as no cameras, so the loop below then labels all slots from 0 as
    // not detected.
    const int detected = qMax(0, grabber->GetDetectedCameras());
    for (int i = 0; i < detected && i < kCameraSlots; ++i) {
        CameraModel* camera = grabber->GetCamera(i);
        if (!camera) continue;
        m_entries.append(camerasStackEntry(i, camera->GetSourceName(), camera->GetDisplayName()));
    }
    for (int i = detected; i < kCameraSlots; ++i)
        m_entries.append(QStringLiteral("CAMERA ") + QString::number(i) + QStringLiteral(": not detected"));
    m_combo->addItems(m_entries);
    m_combo->setCurrentIndex(0);
    FillSelectedCameraDescription();
}

// ---- selection ----

void CamerasStack::on_cameraSelectorCombo_currentIndexChanged(int index) {
    m_stack->setCurrentIndex(index);
    // Without the block the scroll bar's own slot would answer and announce the same selection a
    // second time.
    const bool wasBlocked = m_scrollBar->blockSignals(true);
    m_scrollBar->setValue(index);
    m_scrollBar->blockSignals(wasBlocked);
    emit SelectedCameraChanged(index);
    FillSelectedCameraDescription();
}

void CamerasStack::on_cameraSelectorScrollBar_valueChanged(int value) {
    m_stack->setCurrentIndex(value);
    // Blocked for the same reason in the other direction: the combo box only follows here.
    const bool wasBlocked = m_combo->blockSignals(true);
    m_combo->setCurrentIndex(value);
    m_combo->blockSignals(wasBlocked);
    emit SelectedCameraChanged(value);
    FillSelectedCameraDescription();
}

// ---- description ----

void CamerasStack::UpdateOpenCloseButton(CameraModel* camera) {
    if (camera && camera->IsVideoSource()) {
        m_openClose->hide();
        return;
    }
    if (!camera) {
        m_openClose->setEnabled(false);
        return;
    }
    m_openClose->setEnabled(true);
    const bool open = camera->IsOpen();
    // The icon and the tooltip show what a click will do, not the present state: an open camera
    // shows the close icon.
    m_openClose->setIcon(open ? m_pPimpl->closeIcon : m_pPimpl->openIcon);
    m_openClose->setToolTip(open ? QStringLiteral("Close selected camera") : QStringLiteral("Open selected camera"));
}

// Reads the selected camera's data, compares it with the previous readings and rewrites the text
// if something differs. It can therefore be called on every notification without resetting an
// unchanged text.
void CamerasStack::FillSelectedCameraDescription() {
    VNLOG_SCOPE_MSG(scope, "[230]");
    if (!projectModel || !projectModel->GetGrabberModel()) {
        VNLOG(Poco::Message::PRIO_DEBUG, "[234]: No ProjectModel yet, exiting");
        return;
    }
    GrabberModel* grabber = projectModel->GetGrabberModel();
    m_label->setText(QStringLiteral("Camera ") + QString::number(m_stack->currentIndex()));
    const int index = m_combo->currentIndex();
    if (index < 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "[247]: currentCameraIndex < 0, exiting");
        return;
    }
    CameraModel* camera = grabber->GetCamera(index);
    // Done before any early return for unchanged data, because opening or closing a camera may
    // leave all described values the same.
    UpdateOpenCloseButton(camera);
    // The previous pointer is kept for the comparison below. Switching between two cameras that
    // both deliver 1920x1080 must still rewrite the text.
    CameraModel* before = m_pPimpl->selected;
    m_pPimpl->selected = camera;
    if (!camera) {
        VNLOG(Poco::Message::PRIO_DEBUG, "[272]: CameraModel #%d is null, exiting", index);
        // The stored readings stay, but the selection is now null, so the next camera counts as
        // changed in any case.
        m_info->setPlainText(EmptyDescriptionText());
        return;
    }
    CamerasStack_Pimpl& last = *m_pPimpl;
    // Requested before GetCameraInfo is read further down for vendor and model.
    camera->UpdateCameraInfo();
    const unsigned width = static_cast<unsigned>(camera->GetParameter(0, QStringLiteral("Width")).toULongLong());
    const unsigned height = static_cast<unsigned>(camera->GetParameter(0, QStringLiteral("Height")).toULongLong());
    bool changed = width != last.width || height != last.height || camera != before;
    last.width = width;
    last.height = height;
    VNLOG(Poco::Message::PRIO_DEBUG, "[290]: CameraModel #%d: %dx%d", index, width, height);

    // Zeroed first because the comparison is bytewise: bytes the camera does not fill must be
    // equal from one call to the next.
    _VIDEO_PIXELIF pixelInterface{};
    camera->GetPixelFormat(0, &pixelInterface, nullptr);
    changed = changed || std::memcmp(&pixelInterface, &last.pixelInterface, sizeof(pixelInterface)) != 0;
    // Stored even when a change was already found; otherwise the next call would compare with an
    // outdated format.
    last.pixelInterface = pixelInterface;

    const QVariant links =
        grabber->GetPerCameraParameter(camera->GetCameraHandle(), QStringLiteral("LinksConnectionMask"));
    changed = changed || links != last.linksMask;
    last.linksMask = links;

    const QString userId = camera->GetParameter(0, QStringLiteral("DeviceUserID")).toString();
    // Leaves only if size, format, link mask, camera and user ID are all as before.
    if (userId == last.userId && !changed) return;
    last.userId = userId;

    const VNFGCAMERA_INFO2& info = camera->GetCameraInfo();
    const QString model = camerasStackText(info.deviceModelName);
    // The user ID may have been edited since the list was filled, so the combo entry is renewed in
    // the same form.
    m_combo->setItemText(index, camerasStackEntry(index, userId, model));
    Description description;
    description.vendor = camerasStackText(info.deviceVendorName);
    description.model = model;
    description.userId = userId;
    description.width = width;
    description.height = height;
    description.pixelInterface = pixelInterface;
    description.hostLinks = links.toString();
    m_info->setPlainText(DescriptionText(description));
}

// Fits the box to its text, since its scroll bars are switched off. A document 72 pixels high
// gives a box of 73.
void CamerasStack::on_textEditCameraInfo_textChanged() {
    QTextDocument* document = m_info->document();
    document->adjustSize();
    const QSize size = document->size().toSize();
    m_info->resize(size);
    // A fixed height also replaces the maximum of 80 set in the constructor, so longer
    // descriptions are not cut at that limit.
    m_info->setFixedHeight(size.height() + 1);
}

// ---- models ----

void CamerasStack::ParameterCallback(const VORN_ParameterModel* model, const NodeDescriptor* descriptor, int) {
    // May run on a library thread: only the descriptor is read here; the
    // selection is compared and the description filled on the page's thread.
    if (!descriptor || descriptor->reason == 0 || !descriptor->name) return;
    // Filtering here, before anything is queued, keeps frequent changes of other features off the
    // page's event queue.
    if (!camerasStackDescribes(descriptor->name)) return;
    // Queued, so also from a thread without an event loop.
    QMetaObject::invokeMethod(this, [this, model] {
        // The selection may have moved since the change was queued, so it is read anew. The
        // captured model pointer is only compared, not used, and the call is dropped if the page
        // is gone by then.
        const int index = m_combo->currentIndex();
        if (index < 0 || !projectModel || !projectModel->GetGrabberModel()) return;
        CameraModel* camera = projectModel->GetGrabberModel()->GetCamera(index);
        if (camera && static_cast<const VORN_ParameterModel*>(camera) == model) FillSelectedCameraDescription();
    }, Qt::QueuedConnection);
}

void CamerasStack::on_newCameraSet() {
    // Counts calls over the life of the program and across all instances of this page.
    static int entries = 0;
    ++entries;
    VNLOG(Poco::Message::PRIO_INFORMATION, "[610]: Entry count: %d", entries);
    VNLOG(Poco::Message::PRIO_INFORMATION, "[612]: on_newCameraSet entry at %s",
          QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")).toUtf8().constData());
}

void CamerasStack::on_cameraOpen2(CameraModel*) {
    // The opened camera need not be the selected one. The refill looks at the selection, and if
    // nothing changed there it only renews the button.
    FillSelectedCameraDescription();
}

void CamerasStack::on_cameraClosed(int) {
    // Turns the button back to "open" when the selected camera was the one closed.
    FillSelectedCameraDescription();
}

// Acts on the camera that the last description refill stored as selected, so the click applies to
// what the page shows.
void CamerasStack::on_cameraOpenCloseButton_clicked() {
    CameraModel* camera = m_pPimpl->selected;
    if (!camera || !projectModel || !projectModel->GetGrabberModel()) return;
    GrabberModel* grabber = projectModel->GetGrabberModel();
    // The state is asked at the moment of the click and not taken from the icon. The button is not
    // changed here; the grabber's open and close signals bring it up to date.
    if (camera->IsOpen())
        grabber->CloseCamera(camera);
    else
        grabber->OpenCamera(m_combo->currentIndex(), QString(), QString());
}
