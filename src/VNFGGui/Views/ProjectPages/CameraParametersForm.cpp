/*
 * Connects one camera slot's property tree to the grabber and camera models. RefreshFromModels and
 * on_newCameraOpen attach the models and call Rebuild, which fills the tree and puts the "Save"
 * marks back. An edit in either property manager arrives in on_propertyValueChanged, is written
 * through GrabberModel, and is then read back into the row by ShowCameraValue. That read-back
 * raises m_updateDepth, which keeps it from being taken for a new edit. ApplyToProject hands the
 * XML path and the marked names to the project, so marks are collected before a tree is cleared or
 * rebuilt.
 */
#include "CameraParametersForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

#include <cstring>

#include "CameraAdvanced.h"
#include "CameraModel.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "ParameterCodeSample.h"
#include "PoCXPDeactivationConfirmation.h"
#include "ProjectModel.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessage.h"
#include "Ui_CameraParametersForm.h"
#include "UserFiles.h"
#include "VNFGLibSimulator.h"
#include "VNLogger.h"
#include "VORNParametersBaseForm.h"
#include "ViewResources.h"

VNLOGGER_BIND_FILE();

namespace {

const char kCameraFormHeartMovie[] = ":/buttons/2957f7c7d2ef62de281dac2765bb7acb.gif";
const char kCameraFormEventsSpace[] = "CXP 2.0 Events";
// CoaXPress 2.0 and later: the major version in the upper 16 bits.
constexpr long long kCameraFormVersion20 = 0x20000;
// Shortest time between two heartbeats shown on the page; on_heartBeat drops those that come
// sooner.
constexpr qint64 kCameraFormHeartbeatPeriodMs = 100;

QString cameraFormOpenDialog(QWidget* parent, bool nonNative) {
    QFileDialog::Options options = QFileDialog::DontConfirmOverwrite;
    if (nonNative) options |= QFileDialog::DontUseNativeDialog;
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Select file"), QString(),
                                        QStringLiteral("Parameters definition (*.xml *.zip)"), nullptr, options);
}

QString cameraFormSaveDialog(QWidget* parent, const QString& filter, bool nonNative) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Parameters definition"), QString(), filter,
                                        nullptr, nonNative ? QFileDialog::DontUseNativeDialog : QFileDialog::Options());
}

void cameraFormInformation(const QString& text) {
    QMessageBox::information(nullptr, QStringLiteral("VORN Zandrel"), text, QMessageBox::Ok);
}

// The variant property behind a property of either manager.
QtVariantProperty* cameraFormVariant(QtProperty* property) {
    if (!property) return nullptr;
    // The cast gives null for a property of another kind of manager, and on_propertyValueChanged
    // ignores such a property.
    auto* manager = qobject_cast<QtVariantPropertyManager*>(property->propertyManager());
    return manager ? manager->variantProperty(property) : nullptr;
}

}  // namespace

std::function<QString(QWidget*, bool)> CameraParametersForm::openXmlDialog = cameraFormOpenDialog;
std::function<QString(QWidget*, const QString&, bool)> CameraParametersForm::saveXmlDialog = cameraFormSaveDialog;
std::function<void(const QString&)> CameraParametersForm::informationBox = cameraFormInformation;
std::function<bool(QWidget*)> CameraParametersForm::confirmPoCXPDeactivation = ConfirmPoCXPDeactivation;

// What the parameter form asks of the page: the camera code sample, the
// page's reactions to values and entries, and the refresh of every value.
class CameraParametersFormPimpl : public VORNParametersFormAbstractDelegate {
public:
    explicit CameraParametersFormPimpl(CameraParametersForm* page)
        : m_page(page),
          m_useLegacyBrowser(InitSetting<bool>(SettingBeta,
                                               QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), false)),
          // Both settings are read, so that both stand in the store; the
          // legacy browser, when chosen, takes the page alone.
          m_useParameterBase(InitSetting<bool>(SettingBeta,
                                               QStringLiteral("GUI.ParameterBrowsers.Camera.UseParameterBase"), true) &&
                             !m_useLegacyBrowser) {}

    QString ConstructDocumentationText(QtVariantProperty* property) override {
        return ConstructParameterCodeSample(CameraCodeSampleNames(), property, m_form);
    }
    // Runs for values the parameter form receives. A VersionUsed of 0x20001 is at least 0x20000
    // and shows the heartbeat section, while 0x10001 hides it.
    void ParameterValueUpdated(const NodeDescriptor& descriptor) override {
        m_page->VideoSourceParameterChanged(descriptor);
        if (descriptor.name && std::strcmp(descriptor.name, "VersionUsed") == 0)
            m_page->SetHeartbeatVisible(descriptor.intValue >= kCameraFormVersion20);
    }
    // The video source controls mirror features of the tree, so they are refreshed when the form
    // builds its tree.
    void ConstructParametersBrowserModelSpecifics() override { m_page->RefreshVideoSourceForm(); }
    void RefreshValues() override { m_page->RefreshCameraValues(); }
    // Enumeration entries arrive one by one with the property they belong to; those of PixelFormat
    // are also passed to the video source side.
    void NewParameterModelSpecifics(const NodeDescriptor& entry, QtVariantProperty* property) override {
        if (property->propertyName() == QLatin1String("PixelFormat")) m_page->VideoSourcePixelFormat(entry);
    }

    CameraParametersForm* m_page;
    // Stays null unless the parameter form is in use, so the page tests this pointer to learn
    // whether that form is active.
    VORNParametersBaseForm* m_form = nullptr;
    // Must stay declared before m_useParameterBase: members are initialised in declaration order,
    // and the second initialiser reads this one.
    const bool m_useLegacyBrowser;
    const bool m_useParameterBase;
};

CameraParametersForm::CameraParametersForm(int cameraIndex, QWidget* parent)
    : ProjectBaseForm(parent), ui(new Ui_CameraParametersForm), m_cameraIndex(cameraIndex) {
    InitViewResources();
    m_enableDisableEnumEntries =
        InitSetting<bool>(SettingConf, QStringLiteral("GUI.ParameterBrowsers.EnableDisableEnumEntries"), true);
    m_integer64Bit = InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.ParameterBrowsers.Camera.Integer64Bit"), false);
    m_newNestingLogic = InitSetting<bool>(SettingConf, QStringLiteral("GUI.ParameterBrowsers.NewNestigLogic"), true);
    // Created before the widgets are arranged, because the rest of the constructor reads the
    // browser choice from it.
    m_pPimpl = new CameraParametersFormPimpl(this);

    ui->setupUi(this);
    ui->verticalLayout->setAlignment(Qt::AlignTop);
    // The save and refresh buttons stay hidden until on_newCameraOpen finds an open camera that is
    // not a video source.
    ui->pushButtonDefinitionSave->hide();
    ui->pushButtonRefreshParameters->hide();
    ui->sectionHeartbeat->hide();

    // The movie has no parent, so the destructor deletes it.
    m_heartMovie = new QMovie(QString::fromLatin1(kCameraFormHeartMovie));
    m_heartMovie->setSpeed(25);
    ui->labelHeartIcon->setMovie(m_heartMovie);
    // Started here so that elapsed() is valid when the first heartbeat arrives.
    m_heartbeatTimer.start();
    // The text the line edit starts with is kept as the label for "no override"; it is shown again
    // when the override box is unticked and is not a file path.
    m_internalXmlLabel = ui->lineEditDefinitionPath->text();
    m_updateDepth = 0;

    m_pVariantManager = new QtVariantPropertyManager(this);
    // Edits from this manager and from the parameter form's own manager end in the same slot, so
    // both browsers share one write path.
    connect(m_pVariantManager, &QtVariantPropertyManager::valueChanged, this,
            &CameraParametersForm::on_propertyValueChanged);

    // m_pBrowser and m_pEditorFactory are set only in this branch; elsewhere a null m_pBrowser
    // means that the legacy browser is off.
    if (m_pPimpl->m_useLegacyBrowser) {
        m_pEditorFactory = new QtVariantEditorFactory;
        m_pBrowser = ui->propertyBrowser;
        m_pBrowser->setFactoryForManager(m_pVariantManager, m_pEditorFactory);
        m_pBrowser->setPropertiesWithoutValueMarked(false);
        m_pBrowser->setRootIsDecorated(true);
        m_pBrowser->setAlternatingRowColors(false);
    }

    m_advancedTools = InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), false);
    ui->pushButtonAdvanced->setVisible(m_advancedTools);
    // Removing the heartbeat section and adding it again moves it to the end of the layout.
    ui->verticalLayout->removeWidget(ui->sectionHeartbeat);
    ui->verticalLayout->addWidget(ui->sectionHeartbeat);
    connect(this, &CameraParametersForm::refreshCameraValues, this,
            &CameraParametersForm::onRefreshCameraValuesTriggered);
    connect(this, &CameraParametersForm::setRefreshButton, this, &CameraParametersForm::onSetRefreshButton);

    if (m_pPimpl->m_useParameterBase) {
        VORNParametersBaseForm* form = ui->vornPropertyBrowser;
        m_pPimpl->m_form = form;
        // The form owns a manager of its own. Keeping it here lets the page tell the form's
        // properties from its own by comparing propertyManager().
        m_pFormManager = form->propertyManager();
        connect(form, &VORNParametersBaseForm::valueChanged, this, &CameraParametersForm::on_propertyValueChanged);
        form->SetCodeSampleVisible(true);
        form->SetSettingsPath(QStringLiteral("CameraParametersForm"));
        form->SetLineEditSearchVisible(true);
        form->SetPushButtonRefreshVisible(true);
        // The form calls back into the page through this delegate, so the destructor takes it away
        // before deleting m_pPimpl.
        form->SetFormDelegate(m_pPimpl);
    }
    // At most one of the two browsers is visible, since m_useParameterBase is false whenever the
    // legacy browser is chosen.
    ui->propertyBrowser->setVisible(m_pPimpl->m_useLegacyBrowser);
    ui->vornPropertyBrowser->setVisible(m_pPimpl->m_useParameterBase);
    // Only the boxes of the browser whose marks the project keeps count.
    FollowSaveBoxes(m_pPimpl->m_useLegacyBrowser ? m_pBrowser
                    : m_pPimpl->m_form          ? m_pPimpl->m_form->propertyBrowser()
                                                : nullptr);
}

// The order matters: listeners and signals are cut first, then the browser and the form let go of
// the factory and the delegate, and only then are ui and m_pPimpl deleted, as the earlier steps
// still use them.
CameraParametersForm::~CameraParametersForm() {
    // A camera model that outlives the page must not call it any more.
    if (m_pListenedCamera) static_cast<VORN_ParameterModel*>(m_pListenedCamera.data())->UnregisterParameterListenner(this);
    // Edits announced while the children go away reach no page.
    disconnect(m_pVariantManager, nullptr, this, nullptr);
    disconnect(ui->vornPropertyBrowser, nullptr, this, nullptr);
    if (m_pBrowser) {
        // The browser must forget the factory before the factory is deleted, or it would keep a
        // dangling pointer.
        m_pBrowser->unsetFactoryForManager(m_pVariantManager);
        delete m_pEditorFactory;
    }
    ui->vornPropertyBrowser->SetFormDelegate(nullptr);
    // The label does not own its movie, so it is detached before the movie is deleted.
    ui->labelHeartIcon->setMovie(nullptr);
    delete m_heartMovie.data();
    delete ui;
    delete m_pPimpl;
}

VORNParametersBaseForm* CameraParametersForm::parameterForm() const {
    return m_pPimpl->m_form;
}

// ---- models ----

GrabberModel* CameraParametersForm::Grabber() const {
    return projectModel ? projectModel->GetGrabberModel() : nullptr;
}

// Looked up afresh on each call instead of being cached, because the slot can be empty or change
// its camera. Callers must handle null.
CameraModel* CameraParametersForm::GetCameraModel() const {
    GrabberModel* grabber = Grabber();
    return grabber ? grabber->GetCamera(m_cameraIndex) : nullptr;
}

// Writes nothing to the rows itself: it invalidates the model's parameters and leaves the new
// values to come back through the listeners.
void CameraParametersForm::RefreshCameraValues() {
    if (CameraModel* camera = GetCameraModel()) static_cast<VORN_ParameterModel*>(camera)->InvalidateParameters();
}

void CameraParametersForm::SetHeartbeatVisible(bool visible) {
    ui->sectionHeartbeat->setVisible(visible);
    // m_heartMovie is a QPointer and turns null once the movie is deleted.
    if (!m_heartMovie) return;
    if (visible)
        m_heartMovie->start();
    else
        m_heartMovie->stop();
}

// The manager whose "Save" boxes decide what the project keeps: the legacy
// browser's when it is on, else the parameter form's (null with neither).
QtVariantPropertyManager* CameraParametersForm::SaveMarksManager() const {
    return m_pPimpl->m_useLegacyBrowser ? m_pVariantManager : m_pFormManager;
}

// A rebuilt tree starts without "Save" marks but those of the features the
// camera's configuration loaded: the boxes this page had ticked are ticked
// again, so that the next apply does not drop them.
void CameraParametersForm::Rebuild() {
    // Has to come before the trees are built again, since the marks sit on the properties that the
    // rebuild replaces.
    m_saveMarks.Remember(SaveMarksManager());
    if (m_pPimpl->m_form) m_pPimpl->m_form->ConstructParametersBrowser();
    if (m_pPimpl->m_useLegacyBrowser) ConstructCameraParametersBrowser();
    m_saveMarks.Restore(m_pFormManager);
    if (m_pPimpl->m_useLegacyBrowser) m_saveMarks.Restore(m_pVariantManager);
    RefreshVideoSourceForm();
}

// May run many times for the same models. Qt::UniqueConnection keeps one connection per signal;
// without it a single camera opening would rebuild the tree several times.
void CameraParametersForm::RefreshFromModels() {
    GrabberModel* grabber = Grabber();
    if (!grabber) return;
    connect(grabber, &GrabberModel::newCameraOpen, this, &CameraParametersForm::on_newCameraOpen,
            Qt::UniqueConnection);
    connect(grabber, &GrabberModel::cameraClosed, this, &CameraParametersForm::on_cameraClosed, Qt::UniqueConnection);

    const QString xml = projectModel->cameraXmlFiles[m_cameraIndex];
    ui->lineEditDefinitionPath->setText(xml);
    // Stored before the box is ticked, because on_checkBoxOverrideXml_toggled copies this member
    // into the line edit. The path then equals the one in the project, so that slot returns
    // without loading the file again.
    m_overrideXmlPath = xml;
    if (!xml.isEmpty()) ui->checkBoxOverrideXml->setChecked(true);

    CameraModel* camera = GetCameraModel();
    if (camera) {
        connect(camera, &CameraModel::heartBeat, this, &CameraParametersForm::on_heartBeat, Qt::UniqueConnection);
        connect(camera, &CameraModel::cxp2Event, this, &CameraParametersForm::on_cxp2Event, Qt::UniqueConnection);
    }
    // An empty slot gives the form a null model; on_newCameraOpen supplies the camera later.
    if (VORNParametersBaseForm* form = m_pPimpl->m_form)
        form->SetModel(camera ? static_cast<VORN_ParameterModel*>(camera) : nullptr);
    Rebuild();
}

// Must be called while projectModel still leads to the camera. It clears m_pListenedCamera, after
// which the destructor no longer unregisters the page.
void CameraParametersForm::DetachModels() {
    if (CameraModel* camera = GetCameraModel()) static_cast<VORN_ParameterModel*>(camera)->UnregisterParameterListenner(this);
    m_pListenedCamera = nullptr;
}

void CameraParametersForm::Destroying() {
    // The model removes this listener itself; the slots may be changing
    // meanwhile, so nothing is looked up here.
    m_pListenedCamera = nullptr;
}

void CameraParametersForm::on_newCameraOpen(int index) {
    SystemMessageInstance(VNLOG_FILE_LOGGER, "on_newCameraOpen", Poco::Message::PRIO_DEBUG).stream
        << "Camera " << index << " has been opened";
    // The grabber announces every slot's cameras to this page, so other indices are ignored.
    if (index != m_cameraIndex) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_newCameraOpen", Poco::Message::PRIO_DEBUG).stream
            << "NOT refilling properties of " << m_cameraIndex << "...";
        return;
    }
    SystemMessageInstance(VNLOG_FILE_LOGGER, "on_newCameraOpen", Poco::Message::PRIO_DEBUG).stream
        << "refilling properties of camera " << m_cameraIndex << "...";
    CameraModel* camera = GetCameraModel();
    if (!camera) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_newCameraOpen", Poco::Message::PRIO_DEBUG).stream
            << "failed to retrieve model of camera " << m_cameraIndex;
        return;
    }
    // A video source gets neither the refresh button nor "Save As...".
    const bool source = camera->IsVideoSource();
    if (m_pPimpl->m_form) {
        // A form still without a model (the slot was empty at the last
        // refresh) takes the camera now.
        m_pPimpl->m_form->SetModel(camera);
        m_pPimpl->m_form->SetPushButtonRefreshVisible(!source);
    }
    if (m_pPimpl->m_useLegacyBrowser) ui->pushButtonRefreshParameters->setVisible(!source);
    ui->pushButtonDefinitionSave->setVisible(!source);
    // The camera may not have existed at the last RefreshFromModels, so its signals are connected
    // here too; the unique flag makes a repeat harmless.
    connect(camera, &CameraModel::heartBeat, this, &CameraParametersForm::on_heartBeat, Qt::UniqueConnection);
    connect(camera, &CameraModel::cxp2Event, this, &CameraParametersForm::on_cxp2Event, Qt::UniqueConnection);
    Rebuild();
}

void CameraParametersForm::on_cameraClosed(int index) {
    if (index != m_cameraIndex) return;
    // The marks are read while the properties still exist, because clearing the trees below would
    // take them away. Rebuild ticks them again when the camera returns.
    m_saveMarks.Remember(SaveMarksManager());
    if (m_pPimpl->m_form) m_pPimpl->m_form->onDeviceClosed();
    if (m_pPimpl->m_useLegacyBrowser) {
        ResetLegacyBuildState();
        m_pVariantManager->clear();
    }
    ui->pushButtonDefinitionSave->hide();
    ui->pushButtonDefinitionBrowse->setEnabled(false);
}

// ---- the write path ----

// The entry values of an enumeration property: the parameter form's list for
// its properties, the legacy browser's for its own.
std::vector<long>* CameraParametersForm::EnumValuesOf(QtVariantProperty* property) {
    std::vector<long>* values = nullptr;
    if (m_pPimpl->m_form && property->propertyManager() == m_pFormManager)
        values = m_pPimpl->m_form->FindEnum2ValuesVectorOfProperty(property);
    if (!values && m_pPimpl->m_useLegacyBrowser) {
        // The legacy lists are keyed by feature name, not by property pointer.
        auto it = m_enumValues.find(property->propertyName().toStdString());
        if (it != m_enumValues.end()) values = &it->second;
    }
    return values;
}

// An enumeration row holds the index of the chosen entry, while the camera expects the entry's
// value. With the values {8, 12, 16}, index 1 is written as 12. Other types pass through
// unchanged.
QVariant CameraParametersForm::ValueToWrite(QtVariantProperty* property, const QVariant& value) {
    if (property->propertyType() != QtVariantPropertyManager::enumTypeId()) return value;
    const std::vector<long>* values = EnumValuesOf(property);
    const long long index = value.toLongLong();
    const size_t size = values ? values->size() : 0;
    VNLOG(Poco::Message::PRIO_DEBUG, "[1427]: Try to find enum string value at index %lld enumOptions.size()=%zu",
          index, size);
    // The sign is tested before the cast, because a negative index turned into size_t would become
    // a huge number.
    if (index >= 0 && static_cast<size_t>(index) < size) return qlonglong((*values)[static_cast<size_t>(index)]);
    return qlonglong(0);
}

// Puts the value the camera now holds into the property, without writing it
// again: after a refused write it undoes the edit, after an accepted one it
// shows what the camera made of the value.
void CameraParametersForm::ShowCameraValue(QtVariantProperty* property) {
    // Not checked for null: on_propertyValueChanged, the caller, has already made sure that there
    // is a grabber.
    GrabberModel* grabber = Grabber();
    QVariant current = grabber->GetParameter(property->propertyName(), kCameraParameter, m_cameraIndex);
    // When the camera gives no value, the row keeps what it shows.
    if (!current.isValid()) return;
    if (property->propertyType() == QtVariantPropertyManager::enumTypeId()) {
        long long index = 0;
        // The reverse of ValueToWrite: with the values {8, 12, 16}, a camera value of 16 selects
        // index 2.
        if (const std::vector<long>* values = EnumValuesOf(property)) {
            for (size_t i = 0; i < values->size(); ++i)
                if ((*values)[i] == current.toLongLong()) index = static_cast<long long>(i);
        }
        current = int(index);
    }
    ++m_updateDepth;
    // The raised depth makes this page ignore the change, and blocking the form keeps its
    // valueChanged from going out. The earlier blocking state is put back afterwards, so a caller
    // that had already blocked the form is not disturbed.
    const bool wasBlocked = m_pPimpl->m_form ? m_pPimpl->m_form->blockSignals(true) : false;
    property->setValue(current);
    if (m_pPimpl->m_form) m_pPimpl->m_form->blockSignals(wasBlocked);
    --m_updateDepth;
}

void CameraParametersForm::on_propertyValueChanged(QtProperty* qtProperty, const QVariant& value) {
    // A depth above zero means that the page itself is setting values, which must not be written
    // to the camera.
    if (m_updateDepth >= 1 || !qtProperty) return;
    const QString name = qtProperty->propertyName();
    VNLOG(Poco::Message::PRIO_DEBUG, "[1360]: '%s'", name.toUtf8().constData());
    QtVariantProperty* property = cameraFormVariant(qtProperty);
    if (!property || property->propertyType() == QtVariantPropertyManager::groupTypeId()) return;
    const bool command = property->propertyType() == QtVariantPropertyManager::commandTypeId();
    // An invalid value is no edit, so it ends here before the grabber is involved.
    if (!value.isValid()) {
        if (!command)
            SystemMessageInstance(VNLOG_FILE_LOGGER, "on_propertyValueChanged", Poco::Message::PRIO_DEBUG).stream
                << name << " has been set to " << value.toString()
                << "(QVariant::Invalid), camera model will not be involved";
        return;
    }
    // Changes on disabled rows are not sent to the camera.
    if (!property->isEnabled()) return;
    GrabberModel* grabber = Grabber();
    if (!grabber) return;
    const QVariant toWrite = ValueToWrite(property, value);

    // Switching power over CoaXPress management off is asked first, as
    // everywhere else in the program.
    if (name == QLatin1String("PoCXPAutoActive") && !toWrite.toBool() && !confirmPoCXPDeactivation(this)) {
        // The switch was declined, so nothing is written and the row goes back to the state the
        // camera still has.
        ShowCameraValue(property);
        return;
    }

    const bool written = grabber->SetParameter(kCameraParameter, name, toWrite, true, m_cameraIndex);
    // Only an accepted write marks the row, so a refused value does not add the feature to those
    // the project keeps.
    if (written) property->setPersistent(true);
    if (m_pPimpl->m_form && property->propertyManager() == m_pFormManager) m_pPimpl->m_form->UpdateDocSection(property);
    if (written) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_propertyValueChanged", Poco::Message::PRIO_DEBUG).stream
            << "Setting value of property " << name << " to: " << toWrite.toString().toHtmlEscaped()
            << " succeeded.";
        // A command has no value to show, so it is not read back.
        if (!command) ShowCameraValue(property);
        return;
    }
    // The reason is fetched before ShowCameraValue accesses the camera again, so that it belongs
    // to the refused write.
    const QString reason =
        QString::fromStdString(grabber->GetLastErrorDescription(kCameraParameter, m_cameraIndex)).toHtmlEscaped();
    // Indices count from 0, but the message counts cameras from 1: index 0 is reported as camera
    // 1.
    SystemMessageInstance(VNLOG_FILE_LOGGER, "on_propertyValueChanged", Poco::Message::PRIO_ERROR).stream
        << "CameraParametersForm (" << (m_cameraIndex + 1) << "): Setting value of parameter '" << name << "'' to "
        << toWrite.toString().toHtmlEscaped() << " FAILED, reason: " << reason;
    if (!command) ShowCameraValue(property);
}

// ---- project ----

QString CameraParametersForm::XmlPathToApply() const {
    // With the box unticked the line edit holds the internal label, so an empty string is returned
    // instead of that text.
    return ui->checkBoxOverrideXml->isChecked() ? ui->lineEditDefinitionPath->text() : QString();
}

// Returns true on every path, also without a project or a grabber. The XML path is stored even
// when the slot has no camera, while loading it needs one.
bool CameraParametersForm::ApplyToProject() {
    if (!projectModel) return true;
    const QString xml = XmlPathToApply();
    projectModel->SetCameraXmlFile(m_cameraIndex, xml);
    if (CameraModel* camera = GetCameraModel()) camera->LoadCameraConfiguration(xml, QString());
    GrabberModel* grabber = Grabber();
    if (!grabber) return true;
    // A page that shows no features (its camera is closed or absent) has no
    // "Save" box to read: the marks it had before are kept.
    m_saveMarks.Remember(SaveMarksManager());
    // Hands over the names of the marked features for this slot, including marks remembered from
    // before the camera closed.
    grabber->SetParameterHistory(kCameraParameter, m_cameraIndex, m_saveMarks.names());
    return true;
}

// ---- override XML and "Save As..." ----

void CameraParametersForm::on_checkBoxOverrideXml_toggled(bool checked) {
    ui->lineEditDefinitionPath->setEnabled(checked);
    ui->pushButtonDefinitionBrowse->setEnabled(checked);
    // m_overrideXmlPath survives unticking, so ticking the box again brings the last chosen file
    // back.
    ui->lineEditDefinitionPath->setText(checked ? m_overrideXmlPath : m_internalXmlLabel);
    CameraModel* camera = GetCameraModel();
    // Only an open video source takes the change at once; for other cameras it waits until the
    // page is applied.
    if (!camera || !camera->IsVideoSource() || !projectModel) return;
    // An unchanged path needs no reload, which also covers the box being ticked by
    // RefreshFromModels.
    if (XmlPathToApply() == projectModel->cameraXmlFiles[m_cameraIndex]) return;
    ApplyToProject();
    Rebuild();
}

void CameraParametersForm::on_pushButtonDefinitionBrowse_clicked() {
    const bool nonNative = InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false);
    const QString file = openXmlDialog(this, nonNative);
    if (file.isEmpty()) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_pushButtonDefinitionBrowse_clicked", Poco::Message::PRIO_DEBUG)
                .stream
            << "Nothing selected";
        return;
    }
    // Remembered for any camera, even when the file is not applied right away.
    m_overrideXmlPath = file;
    ui->lineEditDefinitionPath->setText(file);
    CameraModel* camera = GetCameraModel();
    if (!camera || !camera->IsVideoSource()) return;
    // Value changes announced while the new file loads must not be written back to the camera. The
    // depth is lowered again before the tree is rebuilt.
    ++m_updateDepth;
    ApplyToProject();
    --m_updateDepth;
    Rebuild();
}

void CameraParametersForm::on_pushButtonDefinitionSave_clicked() {
    QByteArray xml;
    bool zipped = false;
    GrabberModel* grabber = Grabber();
    // The call fills both xml and zipped; zipped then decides which file type the save dialog
    // offers.
    if (!grabber || !grabber->GetCameraConfiguration(m_cameraIndex, xml, zipped)) {
        informationBox(QStringLiteral("Cannot retrive camera ") + QString::number(m_cameraIndex) +
                       QStringLiteral(" configuration"));
        return;
    }
    const bool nonNative = InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false);
    const QString filter = zipped ? QStringLiteral("Parameters definition (*.zip)")
                                  : QStringLiteral("Parameters definition (*.xml)");
    const QString name = saveXmlDialog(this, filter, nonNative);
    if (name.isEmpty()) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_pushButtonDefinitionSave_clicked", Poco::Message::PRIO_DEBUG)
                .stream
            << "Save As dialog cancelled";
        return;
    }
    // An empty reason means success. With no data SaveUserFile is not called, so an empty
    // configuration does not touch the chosen file.
    const QString reason = xml.isEmpty() ? QStringLiteral("the camera gave no configuration") : SaveUserFile(name, xml);
    if (!reason.isEmpty())
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_pushButtonDefinitionSave_clicked", Poco::Message::PRIO_ERROR)
                .stream
            << QStringLiteral("Could not open file '%1' for writing: %2").arg(name, reason).toHtmlEscaped();
}

// ---- refresh ----

void CameraParametersForm::on_pushButtonRefreshParameters_clicked() {
    // The events processed below could lead back into this slot. tryLock makes such a nested call
    // return, where a plain lock would block the thread on its own mutex.
    if (!m_refreshMutex.tryLock()) return;
    ui->pushButtonRefreshParameters->setEnabled(false);
    // Lets the disabled button be painted before the refresh; user input is held back so that no
    // click is handled in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    RefreshCameraValues();
    ui->pushButtonRefreshParameters->setEnabled(true);
    m_refreshMutex.unlock();
}

void CameraParametersForm::onRefreshCameraValuesTriggered() {
    RefreshCameraValues();
}

void CameraParametersForm::onSetRefreshButton(bool enable) {
    ui->pushButtonRefreshParameters->setEnabled(enable);
}

// ---- advanced dialog and register transport ----

void CameraParametersForm::on_pushButtonAdvanced_clicked() {
    auto* dialog = new CameraAdvanced(QStringLiteral("Working with CAMERA hardware"), this);
    // The dialog is shown without blocking and deletes itself when closed, so no pointer to it is
    // kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DeviceRegisters* tool = dialog->deviceRegisters();
    // The tool is the receiver, so Qt drops this connection when the dialog and its tool are
    // deleted.
    if (CameraModel* camera = GetCameraModel())
        connect(camera, &CameraModel::cxp2Event, tool, &DeviceRegisters::on_cxp2Event);
    // The tool's register accesses come back to Read and Write of this page, which look the camera
    // up each time.
    tool->transport = this;
    // The second space must be named by the same constant that Write compares with, or events
    // would be treated as register writes.
    tool->SetSpaces({{QStringLiteral("Regular registers"), QStringLiteral("VNFG_Camera[Read|Write]Reg")},
                     {QString::fromLatin1(kCameraFormEventsSpace), QStringLiteral("VNCS_GenerateCxpEvent")}});
    dialog->show();
}

QByteArray CameraParametersForm::Read(const QString&, int, quint64 address, unsigned length) {
    CameraModel* camera = GetCameraModel();
    // Addresses are 32 bits wide on the camera side. Without this test the cast would cut
    // 0x100000010 to 0x10 and read a different register. An empty array means that nothing was
    // read.
    if (!camera || address > 0xFFFFFFFFu) return QByteArray();
    return camera->ReadRegister(static_cast<uint32_t>(address), length);
}

void CameraParametersForm::Write(const QString& space, int, quint64 address, unsigned length,
                                 const QByteArray& bytes) {
    CameraModel* camera = GetCameraModel();
    if (!camera) return;
    // The event branch comes before the address test, because an event does not use the address.
    if (space == QLatin1String(kCameraFormEventsSpace)) {
        // An event carries at most the record's 1024 bytes: a longer one is
        // refused rather than cut.
        const unsigned whole = qMin<unsigned>(length, static_cast<unsigned>(bytes.size())) & ~3u;
        if (length > VN_CXPEVENT_MAX_DATA) {
            SystemMessageInstance(VNLOG_FILE_LOGGER, "Write", Poco::Message::PRIO_ERROR).stream
                << "A CXP 2 Event carries at most " << VN_CXPEVENT_MAX_DATA << " bytes, not " << length;
            return;
        }
        SystemMessageInstance(VNLOG_FILE_LOGGER, "Write", Poco::Message::PRIO_INFORMATION).stream
            << "Generating CXP 2 Event with " << length << " bytes";
        // The record counts 32-bit words: 16 bytes give a wordCount of 4. The copied size is
        // bounded by both length and the bytes supplied, so memcpy stays inside the source and the
        // 1024-byte record, and the braces leave the rest zero.
        _VN_CXPEVENT_PACK pack{};
        pack.wordCount = static_cast<uint16_t>(whole / 4);
        std::memcpy(pack.data, bytes.constData(), whole);
        camera->GenerateCxpEvent(&pack);
        return;
    }
    if (address > 0xFFFFFFFFu) return;
    camera->WriteRegister(static_cast<uint32_t>(address), length, bytes);
}

// ---- heartbeat and events ----

void CameraParametersForm::on_heartBeat(qint64 timeStamp) {
    // Heartbeats can come faster than is useful to show. If one is shown at 0 ms, the next at 60
    // ms is dropped and one at 120 ms is shown. The timer restarts only when a heartbeat is shown,
    // so dropped ones do not delay the display.
    if (m_heartbeatTimer.elapsed() < kCameraFormHeartbeatPeriodMs) return;
    ui->sectionHeartbeat->show();
    if (m_heartMovie) m_heartMovie->start();
    ui->labelHeartbeatValue->show();
    ui->labelHeartbeatValue->setText(QString::number(timeStamp));
    m_heartbeatTimer.restart();
}

// The page does nothing with events itself; the register tool of the advanced dialog receives them
// through its own connection.
void CameraParametersForm::on_cxp2Event(quint8, QByteArray) {}

void CameraParametersForm::resizeEvent(QResizeEvent* event) {
    ProjectBaseForm::resizeEvent(event);
    // Null unless the legacy browser is in use, so the parameter form's size is not passed to this
    // setting.
    if (m_pBrowser)
        InitSetting<QSize>(SettingAlpha, QStringLiteral("PropertyBrowserSize"), m_pBrowser->geometry().size());
}
