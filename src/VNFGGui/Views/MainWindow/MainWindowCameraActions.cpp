// The main window's per-camera acquisition tool buttons: Start, Stop, Single
// frame (and Pause with the advanced GUI) become tool buttons whose menu has
// an entry for all cameras and one entry per open camera. The entries are
// kept on each camera model (property "PPictureWindowActionsMap"), enabled
// and disabled by the camera's state and deleted when the camera closes.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "PictureWindowAction.h"
#include "Startup.h"
#include "VNLogger.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* mainWindowCameraActionsLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

// Both names are keys of dynamic properties, the first on a camera model and the second on a
// source action. A reader and a writer with different spellings would silently miss each other.
const char* const kActionsMapProperty = "PPictureWindowActionsMap";
const char* const kSourceEnabledProperty = "AcquisitionSourceEnabled";

// The property holds a shared pointer, so every caller gets the same map and changes to it need no
// second setProperty. Without create, a camera that has no entries yet gives null.
PictureWindowActionsMapPtr cameraActionsMap(CameraModel* camera, bool create) {
    PictureWindowActionsMapPtr map = camera->property(kActionsMapProperty).value<PictureWindowActionsMapPtr>();
    if (!map && create) {
        map = std::make_shared<PictureWindowActionsMap>();
        camera->setProperty(kActionsMapProperty, QVariant::fromValue(map));
    }
    return map;
}

}  // namespace

// Null until SetupPerCameraToolButton has made the button. The type test covers the property not
// being set yet.
QToolButton* MainWindow::ToolButtonOf(QAction* source) const {
    if (!source) return nullptr;
    const QVariant button = source->property("QToolButton");
    return button.userType() == QMetaType::VoidStar ? static_cast<QToolButton*>(button.value<void*>()) : nullptr;
}

// Entries are found by the source action's text, so that text must stay the same from
// SetCameraAction to the last lookup; after a change the entry would no longer be found.
PictureWindowAction* MainWindow::GetCameraAction(QAction* source, CameraModel* camera) const {
    if (!source || !camera) return nullptr;
    const PictureWindowActionsMapPtr map = cameraActionsMap(camera, false);
    if (!map) return nullptr;
    const auto found = map->find(source->text().toUtf8());
    return found == map->end() ? nullptr : found->second;
}

// Makes the map on the camera's first entry. An entry already stored under the same text is
// overwritten but not deleted, so the caller looks it up first.
void MainWindow::SetCameraAction(QAction* source, CameraModel* camera, PictureWindowAction* entry) {
    (*cameraActionsMap(camera, true))[source->text().toUtf8()] = entry;
}

void MainWindow::RemoveCameraAction(QAction* source, CameraModel* camera) {
    const PictureWindowActionsMapPtr map = cameraActionsMap(camera, false);
    if (!map || !source) return;
    const auto found = map->find(source->text().toUtf8());
    if (found == map->end()) return;
    // The pointer is copied before the erase invalidates the iterator, and the record goes before
    // the object, so no lookup made during the deletion finds a dying entry.
    PictureWindowAction* entry = found->second;
    map->erase(found);
    // Deleting the entry takes it out of the tool button's menu and of the
    // picture window's tool bar.
    delete entry;
}

// Runs after each opening: the first run builds the buttons, later runs only refresh the menus.
// The property is set on the sources first because each new entry copies it.
void MainWindow::SetupPerCameraActions() {
    if (m_pPimpl->cameraControlMode) return;
    Ui_MainWindow& ui = m_pPimpl->form;
    for (QAction* source : AcquisitionSourceActions()) source->setProperty("IsAcquisitionAction", true);
    SetupPerCameraToolButton(ui.actionStart, &MainWindow::onActionStartTriggered, true);
    // The last argument is the first state of new entries. A camera just opened is not
    // transmitting, so Stop starts disabled and the others enabled.
    SetupPerCameraToolButton(ui.actionStop, &MainWindow::onActionStopTriggered, false);
    SetupPerCameraToolButton(ui.actionSingle_frame, &MainWindow::onActionSingleFrameTriggered, true);
    if (m_pPimpl->advancedMainWindow) SetupPerCameraToolButton(ui.actionPause, &MainWindow::onActionPauseTriggered, true);
}

QList<QAction*> MainWindow::AcquisitionSourceActions() const {
    Ui_MainWindow& ui = m_pPimpl->form;
    QList<QAction*> sources{ui.actionStart, ui.actionStop, ui.actionSingle_frame};
    if (m_pPimpl->advancedMainWindow) sources << ui.actionPause;
    return sources;
}

// Replaces a source action on the tool bar by a button with a menu, once, and then matches the
// menu to the detected cameras on every call.
QToolButton* MainWindow::SetupPerCameraToolButton(QAction* source, void (MainWindow::*slot)(QAction*), bool enabled) {
    Ui_MainWindow& ui = m_pPimpl->form;
    QToolButton* button = ToolButtonOf(source);
    if (!button) {
        button = new QToolButton(this);
        button->setObjectName(source->objectName() + QStringLiteral("ToolButton"));
        // The button reports whichever action was chosen. For the entry of all cameras this is the
        // only connection; for a camera's entry CameraOfAction drops this call in favour of the
        // entry's own.
        connect(button, &QToolButton::triggered, this, slot);
        button->setMenu(new QMenu(button));
        button->setPopupMode(QToolButton::MenuButtonPopup);
        QAction* all = button->menu()->addAction(source->text() + QStringLiteral(" on all cameras"));
        all->setProperty("CameraId", -1);
        button->setDefaultAction(all);
        // The icon is set after the default action, which gives the button its own icon and text
        // and here has no icon.
        button->setIcon(source->icon());
        // The button goes in front of the source, which is then hidden, so it takes over the
        // source's place on the tool bar. The source remains as the holder of text, icon and
        // wanted state.
        ui.defaultToolBar->insertWidget(source, button);
        button->setEnabled(false);
        source->setVisible(false);
        source->setProperty("QToolButton", QVariant::fromValue<void*>(button));
    }
    QMenu* menu = button->menu();
    const QList<QAction*> entries = menu->actions();
    // Index 0 is the entry for all cameras and stays. The others are only taken out of the menu,
    // not deleted, and those of open cameras are added again below in index order.
    for (int i = 1; i < entries.size(); ++i) menu->removeAction(entries[i]);

    GrabberModel* grabber = GetCurrentGrabberModel();
    const int detected = grabber ? grabber->GetDetectedCameras() : 0;
    for (int i = 0; i < detected; ++i) {
        CameraModel* camera = grabber->GetCamera(i);
        if (!camera) continue;
        // The text is rebuilt on every call so that a changed name reaches an existing entry. With
        // a base of 1, index 0 would read "Start on camera 1" followed by the name in brackets.
        const QString text = source->text() + QStringLiteral(" on camera %1 (").arg(i + cameraNumberBase) +
                             camera->GetDisplayName() + QStringLiteral(")");
        PictureWindowAction* entry = GetCameraAction(source, camera);
        if (entry) {
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(mainWindowCameraActionsLogger, "SetupPerCameraToolButton",
                                                    "[2016]: Camera %d already has property '%s'", i,
                                                    source->text().toUtf8().constData());
            entry->setText(text);
        } else {
            entry = new PictureWindowAction(source->icon(), text, menu);
            SetCameraAction(source, camera, entry);
            menu->addAction(entry);
            // This link back to the source lets on_actionChanged find the button that an entry
            // belongs to.
            entry->setProperty("OriginalSingleAction", QVariant::fromValue<QObject*>(source));
            entry->setProperty("IsAcquisitionAction", source->property("IsAcquisitionAction").toBool());
            // The cast picks the overload of the signal that passes an action. The sender is then
            // a PictureWindowAction, which is what CameraOfAction looks for.
            connect(entry, static_cast<void (PictureWindowAction::*)(QAction*)>(&PictureWindowAction::triggered), this,
                    slot, Qt::UniqueConnection);
            entry->setIconVisibleInMenu(false);
            entry->setIcon(source->icon());
            entry->setProperty("CameraId", QVariant::fromValue<void*>(camera));
            // A checkable source such as Pause gives each camera an entry with a checked state of
            // its own, which onActionPauseTriggered reads.
            entry->setCheckable(source->isCheckable());
            // Connected after the properties are set, so the setters above do not trigger it.
            // Disabling a new Stop entry below does, and its button is worked out again.
            connect(entry, &QAction::changed, this, &MainWindow::on_actionChanged);
            entry->setEnabled(enabled);
        }
        // Adding an action that is already in the menu moves it to the end and makes no duplicate.
        if (camera->IsOpen()) menu->addAction(entry);
    }
    return button;
}

void MainWindow::SetAcquisitionSourceEnabled(QAction* source, bool enabled) {
    // A hidden action stays disabled whatever it is told, so the wanted
    // state is kept beside it for its tool button.
    source->setEnabled(enabled);
    // The wanted state is stored before the button is updated, because the update reads this
    // property and not the action's own state.
    source->setProperty(kSourceEnabledProperty, enabled);
    UpdateToolButtonState(source);
}

void MainWindow::UpdateToolButtonState(QAction* source) {
    QToolButton* button = ToolButtonOf(source);
    if (!button) return;
    const QList<QAction*> entries = button->menu()->actions();
    // The button serves "all cameras": it is of use while the action is and,
    // once cameras have entries, while one camera's entry is.
    bool any = entries.size() < 2;
    for (int i = 1; i < entries.size(); ++i) any = any || entries[i]->isEnabled();
    // A property never set reads as false, so the button stays off until
    // SetAcquisitionSourceEnabled has run. With Stop wanted and two disabled entries the button is
    // off; it comes on as soon as one of them is enabled.
    button->setEnabled(source->property(kSourceEnabledProperty).toBool() && any);
}

// Relies on sender(), so it works only as a slot of an entry's changed signal. It keeps the button
// right when a single camera's entry is enabled or disabled.
void MainWindow::on_actionChanged() {
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry) return;
    if (auto* source = qobject_cast<QAction*>(entry->property("OriginalSingleAction").value<QObject*>()))
        UpdateToolButtonState(source);
}

// State 0 allows Start and Single frame and state 2 only Stop; Pause keeps its state in both.
// State 5 deletes the camera's entries, and other states change nothing.
void MainWindow::UpdateCameraEntries(CameraModel* camera, int state) {
    Ui_MainWindow& ui = m_pPimpl->form;
    struct Rule {
        QAction* source;
        bool enabled;
    };
    if (state == 2 || state == 0) {
        const bool stopped = state == 0;
        for (const Rule& rule : {Rule{ui.actionStart, stopped}, Rule{ui.actionStop, !stopped},
                                 Rule{ui.actionSingle_frame, stopped}})
            if (PictureWindowAction* entry = GetCameraAction(rule.source, camera)) entry->setEnabled(rule.enabled);
    } else if (state == 5) {
        for (QAction* source : {ui.actionStart, ui.actionStop, ui.actionSingle_frame}) RemoveCameraAction(source, camera);
        if (m_pPimpl->advancedMainWindow) RemoveCameraAction(ui.actionPause, camera);
        // The deleted entries can no longer report a change, so the buttons are worked out again
        // here, after all removals.
        for (QAction* source : AcquisitionSourceActions()) UpdateToolButtonState(source);
    }
}
