/*
 * Builds a page around one parameter form that shows and edits the grabber's features, and lends
 * itself as the transport for the register, I2C and address-range tools. The project must be set
 * before a refresh, because the page takes its grabber from the project each time it needs one. An
 * edit goes from the form's signal through processPropertyValueChanged to the model, and a refused
 * or declined one comes back as the device's value. Device events travel through a signal to the
 * window icon. The presets and the save marks live as long as the page: the presets are written in
 * the destructor, the marks are handed over on apply.
 */
#include "GrabberParametersForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMetaType>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>

#include "CameraAdvanced.h"
#include "DeviceRegistersPresets.h"
#include "GrabberModel.h"
#include "GrabberRegisterTransport.h"
#include "GuiSettings.h"
#include "PageResources.h"
#include "ParameterCodeSample.h"
#include "PoCXPDeactivationConfirmation.h"
#include "ProjectModel.h"
#include "QtProperty.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VORNParametersBaseForm.h"
#include "VORNParametersFormAbstractDelegate.h"
#include "vorngui_global.h"

static VNPocoLogger* grabberParametersFormLogger =
    InitLogger(nullptr, "GrabberParametersForm", VNLOG_LEVEL_INHERIT);

namespace {

// Grabber pages built so far in this process.
std::atomic<int> grabberPagesBuilt{0};

// The same kind goes into writing, reading, the history and the error lookup, so the reason
// reported after a failed write belongs to the list that was written.
constexpr unsigned kGrabberKind = 1;
constexpr int kTemperatureEvent = 2;

// The translation context is a string that differs from the class name; translations are looked up
// under it, so a change here would leave the texts untranslated.
QString grabberPageTr(const char* text) {
    return QCoreApplication::translate("GrabberControlsForm", text);
}

// The mark is scaled to a height of 20 pixels, keeping its proportions, before it is composed with
// the device picture.
QIcon grabberPageMarkedIcon(const QPixmap& device, QStyle::StandardPixmap mark) {
    const QPixmap marked =
        QApplication::style()->standardPixmap(mark).scaledToHeight(20, Qt::FastTransformation);
    return ComposeMarkedIcon(device, marked);
}

}  // namespace

// The page's delegate for its parameter form: the grabber code samples, the
// invalidation of the grabber's values on a refresh, and the register presets.
class GrabberParametersFormPimpl : public VORNParametersFormAbstractDelegate {
public:
    explicit GrabberParametersFormPimpl(GrabberParametersForm* owner) : m_owner(owner) {}

    // The form is asked for through the owner at call time, because the delegate is constructed
    // before the form exists.
    QString ConstructDocumentationText(QtVariantProperty* property) override {
        return ConstructParameterCodeSample(GrabberCodeSampleNames(), property, m_owner->parametersForm());
    }
    void ParameterValueUpdated(const NodeDescriptor&) override {}
    void ConstructParametersBrowserModelSpecifics() override {}
    void RefreshValues() override {
        if (GrabberModel* grabber = m_owner->grabberModel()) grabber->InvalidateParameters();
    }
    void NewParameterModelSpecifics(const NodeDescriptor&, QtVariantProperty*) override {}

    // A back pointer only: the page owns the delegate and deletes it.
    GrabberParametersForm* m_owner;
    // Filled in the page's constructor, lent by address to the register tool and written to the
    // file in the page's destructor.
    QJsonObject m_presets;
};

// Being static, a replacement holds for every page in the process, not for one instance.
std::function<bool(QWidget*)> GrabberParametersForm::confirmPoCXPDeactivation = ConfirmPoCXPDeactivation;

GrabberParametersForm::GrabberParametersForm(QWidget* parent) : ProjectBaseForm(parent) {
    m_visibilitiesControl =
        InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.ParameterBrowsers.EnableVisibilitiesControl"), false);
    // The resources have to be registered before the pixmap below is loaded from its ":/" path;
    // otherwise it would be null and the icons built on it would lack the device picture.
    InitPageResources();
    m_devicePixmap = QPixmap(QStringLiteral(":/toolbar/buttons/32x32/pci_device.png"));
    // The index is the state number that on_SetIcon receives: 0 plain, 1 warning, 2 critical.
    m_icons[0] = QIcon(m_devicePixmap);
    m_icons[1] = grabberPageMarkedIcon(m_devicePixmap, QStyle::SP_MessageBoxWarning);
    m_icons[2] = grabberPageMarkedIcon(m_devicePixmap, QStyle::SP_MessageBoxCritical);
    m_delegate = new GrabberParametersFormPimpl(this);
    m_delegate->m_presets = LoadDeviceRegistersPresets();
    // fetch_add returns the count before the increment, so the first page of the process logs N0
    // and the second N1.
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(grabberParametersFormLogger, "GrabberParametersForm",
                                                  "[343]: Initializing N%d...", grabberPagesBuilt.fetch_add(1));

    if (objectName().isEmpty()) setObjectName(QStringLiteral("GrabberControlsForm"));
    resize(400, 340);
    setWindowTitle(grabberPageTr("Form"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_horizontalLayout = new QHBoxLayout(this);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_verticalLayout = new QVBoxLayout;
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout2"));
    m_form = new VORNParametersBaseForm(this);
    m_form->setObjectName(QStringLiteral("vornPropertyBrowser"));
    m_form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    m_verticalLayout->addWidget(m_form);
    m_advanced = new QPushButton(grabberPageTr("Advanced..."), this);
    m_advanced->setObjectName(QStringLiteral("pushButtonAdvanced"));
    QFont bold = m_advanced->font();
    bold.setWeight(75);
    m_advanced->setFont(bold);
    QPalette palette = m_advanced->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(255, 0, 0));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    m_advanced->setPalette(palette);
    m_verticalLayout->addWidget(m_advanced);
    m_horizontalLayout->addLayout(m_verticalLayout);
    // Wires on_pushButtonAdvanced_clicked by matching the child's object name, so the button has
    // to exist and carry its name before this call. Renaming either one breaks the connection
    // without a compile error.
    QMetaObject::connectSlotsByName(this);

    m_form->SetSettingsPath(QStringLiteral("GrabberParametersForm"));
    m_form->SetCodeSampleVisible(true);
    m_form->SetLineEditSearchVisible(true);
    m_form->SetPushButtonRefreshVisible(true);
    if (m_visibilitiesControl)
        m_form->SetVisibilities({{QStringLiteral("Beginner"), NodeVisibility_Beginner},
                                 {QStringLiteral("Expert"), NodeVisibility_Expert},
                                 {QStringLiteral("Guru"), NodeVisibility_Guru}});
    m_manager = m_form->propertyManager();
    m_browser = m_form->propertyBrowser();
    connect(m_form, &VORNParametersBaseForm::valueChanged, this, &GrabberParametersForm::on_propertyValueChanged);
    FollowSaveBoxes(m_browser);
    m_form->SetFormDelegate(m_delegate);
    static const int nodeDescriptorType = qRegisterMetaType<NodeDescriptor>("NodeDescriptor");
    (void)nodeDescriptorType;
    // The event callback emits this signal instead of touching the window. With Qt's automatic
    // connection, an emission from another thread is queued to the page's own thread, where
    // widgets may be changed.
    connect(this, &GrabberParametersForm::setIcon, this, &GrabberParametersForm::on_SetIcon);
    setWindowIcon(m_icons[0]);
    connect(this, &GrabberParametersForm::displayUpdateFirmwareMessageBox, this,
            &GrabberParametersForm::on_displayUpdateFirmwareMessageBox);
    // The button is always built but stays hidden unless the setting turns it on; the default is
    // false.
    m_advancedShown = InitSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), false);
    m_advanced->setVisible(m_advancedShown);
}

GrabberParametersForm::~GrabberParametersForm() {
    // Unregisters first, so that the grabber holds no pointer to a page that is being destroyed.
    if (m_eventsGrabber) m_eventsGrabber->RemoveDeviceEventListenner(this);
    // Has to come before the delegate is deleted, since the presets are its member.
    SaveDeviceRegistersPresets(m_delegate->m_presets);
    // The form goes before its delegate.
    delete m_form;
    m_form = nullptr;
    delete m_delegate;
}

// Looked up afresh on each call and null without a project, so callers check the result before
// using it.
GrabberModel* GrabberParametersForm::grabberModel() const {
    return projectModel ? projectModel->GetGrabberModel() : nullptr;
}

QJsonObject& GrabberParametersForm::presets() {
    return m_delegate->m_presets;
}

// The base class goes first because grabberModel() reads the project pointer; without a project
// the form is given a null model.
void GrabberParametersForm::SetProjectModel(ProjectModel* project) {
    ProjectBaseForm::SetProjectModel(project);
    m_form->SetModel(grabberModel());
}

// Having no grabber counts as success, as there is nothing to store. Otherwise the current ticks
// are collected first, so that the names handed over include the latest changes.
bool GrabberParametersForm::ApplyToProject() {
    GrabberModel* grabber = grabberModel();
    if (!grabber) return true;
    m_saveMarks.Remember(m_manager);
    grabber->SetParameterHistory(kGrabberKind, 0, m_saveMarks.names());
    return true;
}

// A rebuilt tree ticks "Save" only for what the grabber's configuration
// loaded: the marks of the tree before are ticked again, so that the next
// apply does not drop them.
void GrabberParametersForm::RefreshFromModels() {
    m_saveMarks.Remember(m_manager);
    m_form->ConstructParametersBrowser();
    m_saveMarks.Restore(m_manager);
    GrabberModel* grabber = grabberModel();
    // Registers once per grabber: a repeated refresh with the same one changes nothing, while a
    // different one first releases the old registration.
    if (grabber && grabber != m_eventsGrabber) {
        if (m_eventsGrabber) m_eventsGrabber->RemoveDeviceEventListenner(this);
        grabber->AddDeviceEventListenner(this);
        m_eventsGrabber = grabber;
    }
    emit displayUpdateFirmwareMessageBox();
}

// Clearing the pointer keeps the destructor from using the model again, and lets a later refresh
// register anew.
void GrabberParametersForm::DetachModels() {
    if (GrabberModel* grabber = grabberModel()) grabber->UnregisterParameterListenner(this);
    if (m_eventsGrabber) m_eventsGrabber->RemoveDeviceEventListenner(this);
    m_eventsGrabber = nullptr;
}

void GrabberParametersForm::ParameterCallback(const NodeDescriptor*, int) {}

void GrabberParametersForm::DeviceEventCallback(const _VNDEVICE_EVENT* event) {
    if (!event || event->eventId != kTemperatureEvent) return;
    uint32_t state = 0;
    // The state is the 32-bit word that starts four bytes into the event. It is copied with
    // memcpy, which needs neither alignment nor a matching type.
    std::memcpy(&state, reinterpret_cast<const char*>(event) + sizeof(uint32_t), sizeof(state));
    emit setIcon(static_cast<int>(state));
}

void GrabberParametersForm::on_SetIcon(int nIcon) {
    // The number comes straight from a device event, so values outside the three icons are ignored
    // and the current icon stays.
    if (nIcon >= 0 && nIcon <= 2) setWindowIcon(m_icons[nIcon]);
}

void GrabberParametersForm::on_displayUpdateFirmwareMessageBox() {
    GrabberModel* grabber = grabberModel();
    if (!grabber) return;
    const QString status = grabber->GetParameter(QStringLiteral("DeviceFirmwareStatus")).toString();
    // The match is case-sensitive: a status containing "required" raises the signal on the model,
    // one with "Required" does not.
    if (status.contains(QLatin1String("required"))) emit grabber->firmwareUpdateReuired();
}

void GrabberParametersForm::on_propertyValueChanged(QtProperty* property, const QVariant& value) {
    processPropertyValueChanged(property, value);
}

// Turns an edit in the form into a device write. Groups and disabled properties are skipped, since
// changes to them are not user edits to send. After a failure the form is brought back in line
// with the device.
void GrabberParametersForm::processPropertyValueChanged(QtProperty* property, const QVariant& value) {
    QtVariantProperty* edited = property ? m_manager->variantProperty(property) : nullptr;
    if (!edited || !edited->isEnabled() || edited->propertyType() == QtVariantPropertyManager::groupTypeId())
        return;
    const QString name = edited->propertyName();
    const bool isCommand = edited->propertyType() == QtVariantPropertyManager::commandTypeId();
    if (!value.isValid()) {
        if (isCommand) return;
        SystemMessageInstance(grabberParametersFormLogger, "processPropertyValueChanged", Poco::Message::PRIO_DEBUG)
                .stream
            << name << " has been set to " << value.toString()
            << "(QVariant::Invalid), camera model will not be involved";
        return;
    }
    GrabberModel* grabber = grabberModel();
    if (!grabber) return;

    const bool isEnum = edited->propertyType() == QtVariantPropertyManager::enumTypeId();
    QVariant toSend = value;
    // The editor's value of an enumeration is a row index, while the device expects the entry's
    // number. With entries {5, 9}, row 1 sends 9; an index outside the table leaves the 0 set
    // here.
    if (isEnum) {
        toSend = qlonglong(0);
        const std::vector<long>* entries = m_form->FindEnum2ValuesVectorOfProperty(edited);
        const long long index = value.toLongLong();
        if (entries && index >= 0 && index < static_cast<long long>(entries->size()))
            toSend = qlonglong((*entries)[static_cast<size_t>(index)]);
    }

    bool declined = false;
    // Asks only when the feature is being switched off, judged by the converted value rather than
    // the row index. The form's signals are blocked while the question is open, so no second edit
    // can enter this method, and the former blocking state is put back afterwards.
    if (name == QLatin1String("PoCXPAutoActive") && !toSend.toBool()) {
        const bool wasBlocked = m_form->blockSignals(true);
        declined = !confirmPoCXPDeactivation(this);
        m_form->blockSignals(wasBlocked);
    }
    bool written = false;
    if (!declined) {
        written = grabber->SetParameter(kGrabberKind, name, toSend, true, grabber->GetSelectedCamera());
        m_form->UpdateDocSection(edited);
        if (written) {
            // A successful write ticks the property's "Save" mark, which the next apply picks up.
            edited->setPersistent(true);
            SystemMessageInstance(grabberParametersFormLogger, "processPropertyValueChanged",
                                  Poco::Message::PRIO_DEBUG)
                    .stream
                << "Setting value of property " << name << " to " << toSend.toString().toHtmlEscaped()
                << " succeeded.";
            m_form->UpdateDocSection(edited);
            return;
        }
    }

    // The write was declined or refused: show what the device holds. The
    // messages pane shows HTML, so the value and the reason are escaped.
    QVariant actual = grabber->GetParameter(name, kGrabberKind, -1);
    // Converts the device's number back to a row so that it can be compared with the edited value.
    // With entries {5, 9}, a refused change to row 1 while the device holds 5 gives row 0, which
    // differs from 1 and is put back.
    if (isEnum) actual = qlonglong(m_form->FindEnumValueIndex(edited, actual));
    // If the device already holds the requested value, there is nothing to report or revert.
    if (actual == value) return;
    // A declined question is the user's own choice, so it reverts the value without an error
    // message.
    if (!declined)
        SystemMessageInstance(grabberParametersFormLogger, "processPropertyValueChanged", Poco::Message::PRIO_ERROR)
                .stream
            << "Setting value of parameter " << name << " to " << toSend.toString().toHtmlEscaped()
            << " FAILED, reason: "
            << QString::fromStdString(grabber->GetLastErrorDescription(kGrabberKind)).toHtmlEscaped()
            << ", actual value: " << actual.toString().toHtmlEscaped();
    // A command has no value to put back.
    if (isCommand) return;
    // Without the block, putting the value back would emit valueChanged and run this method again,
    // sending another write to the device.
    const bool wasBlocked = m_form->blockSignals(true);
    edited->setValue(actual);
    m_form->blockSignals(wasBlocked);
}

// The dialog is shown without waiting and deletes itself when closed. Its tools hold pointers to
// this page and to the delegate's presets, not copies, so both must outlive their use.
void GrabberParametersForm::on_pushButtonAdvanced_clicked() {
    auto* dialog = new CameraAdvanced(QStringLiteral("Working with GRABBER hardware"), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DeviceRegisters* registers = dialog->deviceRegisters();
    registers->transport = this;
    registers->SetSpaces(GrabberRegisterSpaces());
    registers->SetPresets(&m_delegate->m_presets);
    dialog->i2cForm()->transport = this;
    dialog->addressRangesForm()->transport = this;
    dialog->show();
}

// Without a grabber the call still goes through with the invalid handle, leaving the outcome to
// the register function.
QByteArray GrabberParametersForm::Read(const QString& space, int port, quint64 address, unsigned length) {
    GrabberModel* grabber = grabberModel();
    return GrabberRegisterRead(grabber ? grabber->GetHandle() : INVALID_FGHANDLE, space, port, address, length);
}

void GrabberParametersForm::Write(const QString& space, int port, quint64 address, unsigned length,
                                  const QByteArray& bytes) {
    GrabberModel* grabber = grabberModel();
    GrabberRegisterWrite(grabber ? grabber->GetHandle() : INVALID_FGHANDLE, space, port, address, length, bytes);
}

QByteArray GrabberParametersForm::ReadI2C(int controller, int address, unsigned char reg, unsigned short length) {
    GrabberModel* grabber = grabberModel();
    // The caller gets a buffer of the requested size even without a grabber: a length of 4 returns
    // four zero bytes.
    if (!grabber) return QByteArray(length, '\0');
    return grabber->ReadI2C(controller, static_cast<uint32_t>(address), reg, length);
}

void GrabberParametersForm::AddFilteredRange(const VNFG_FilteredRange& range) {
    if (GrabberModel* grabber = grabberModel()) grabber->AddFilteredRange(range);
}

void GrabberParametersForm::ClearFilteredRanges() {
    if (GrabberModel* grabber = grabberModel()) grabber->ClearFilteredRanges();
}

// Without a grabber the caller's vector is left as it was, not cleared.
void GrabberParametersForm::GetCurrentFilteredRanges(std::vector<VNFG_FilteredRange>& ranges) {
    if (GrabberModel* grabber = grabberModel()) grabber->GetCurrentFilteredRanges(ranges);
}

// True only if the model reports FGSTATUS_OK; a missing grabber and any other status both give
// false.
bool GrabberParametersForm::RemoveFilteredRange(int bar, long start) {
    GrabberModel* grabber = grabberModel();
    return grabber && grabber->RemoveFilteredRange(bar, start) == FGSTATUS_OK;
}
