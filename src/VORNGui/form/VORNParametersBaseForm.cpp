/*
 * Shows a device's features as rows of a property browser and carries values both ways. The model
 * reports features and values to the listener, which moves reports from other threads to the
 * form's thread and calls NewParameter or NewParameterValue. An edit leaves as the form's
 * valueChanged signal, and processPropertyValueChanged writes a value to the model and reads it
 * back. While the form itself fills rows it blocks its own signals, so that a device's value is
 * not taken for an edit. SetModel must come before ConstructParametersBrowser, which registers the
 * listener.
 */
#include "VORNParametersBaseForm.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>
#include <QThread>

#include <climits>
#include <memory>
#include <set>

#include "GuiSettings.h"
#include "QtTreePropertyBrowser.h"
#include "QtBrowserItem.h"
#include "QtEnumPropertyManager.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "CollapsibleSection.h"
#include "NodeDescriptorCopy.h"
#include "VORNParametersFormTools.h"
#include "VORN_ParameterModel.h"
#include "ui_VORNParametersBaseForm.h"

VNLOGGER_BIND_FILE();

namespace {

// GenApi's interface types and representations, as descriptors carry them.
constexpr int kFormIfInteger = 2;
constexpr int kFormIfBoolean = 3;
constexpr int kFormIfCommand = 4;
constexpr int kFormIfFloat = 5;
constexpr int kFormIfString = 6;
constexpr int kFormIfRegister = 7;
constexpr int kFormIfCategory = 8;
constexpr int kFormIfEnumeration = 9;
constexpr int kFormIfEnumEntry = 10;
constexpr int kFormReprHex = 4;
constexpr int kFormReprIPv4 = 5;
constexpr int kFormReprMAC = 6;
constexpr int kFormInvisible = NodeVisibility_Invisible;

// A plain int property takes a maximum only up to this value.
constexpr long long kFormIntMaxAttribute = 2147483646;

// Descriptors whose value found no property, reported once per process.
std::set<const NodeDescriptor*>& formMissingPropertyReports() {
    static std::set<const NodeDescriptor*> reported;
    return reported;
}

QString formText(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// Limits instead of cutting off high bits: 5000000000 becomes 2147483647, where a plain cast would
// give an unrelated number.
int formClampToInt(long long v) {
    return static_cast<int>(qBound<long long>(INT_MIN, v, INT_MAX));
}

// A register's length is in intMax and its bytes may include zeros, so it is not read as a text. A
// null pointer or a length of 0 or less gives an empty array.
QByteArray formRegisterBytes(const NodeDescriptor& d) {
    if (!d.stringValue || d.intMax <= 0) return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(d.stringValue), static_cast<int>(qMin<long long>(d.intMax, INT_MAX)));
}

// True when `ancestor` is `property`'s parent, or its parent's parent, ...
bool formIsAncestor(QtProperty* ancestor, QtProperty* property) {
    QSet<QtProperty*> seen;
    QList<QtProperty*> pending = property->parentProperties().values();
    while (!pending.isEmpty()) {
        QtProperty* p = pending.takeFirst();
        if (p == ancestor) return true;
        // A property can have several parents, so the walk up may reach one twice; the set avoids
        // repeated work and makes the search end.
        if (seen.contains(p)) continue;
        seen.insert(p);
        pending.append(p->parentProperties().values());
    }
    return false;
}

}  // namespace

// The form's listener and private state.
class VORNParametersBaseForm_Pimpl : public VORN_ParameterListenner {
public:
    // Both settings are read once and kept constant, so a changed setting takes effect with the
    // next form.
    explicit VORNParametersBaseForm_Pimpl(VORNParametersBaseForm* form)
        : m_pForm(form),
          m_enableDisableEnumEntries(
              InitSetting<bool>(SettingConf, QStringLiteral("GUI.ParameterBrowsers.EnableDisableEnumEntries"), true)),
          m_integer64Bit(InitSetting<bool>(SettingAlpha, QStringLiteral("GUI.ParameterBrowsers.Grabber.Integer64Bit"),
                                           false)) {}

    // Leaves the model before the listener is gone, so that the model keeps no pointer to it.
    ~VORNParametersBaseForm_Pimpl() override {
        VNLOG(Poco::Message::PRIO_DEBUG, "this: %p", static_cast<void*>(this));
        if (m_pModel) m_pModel->UnregisterParameterListenner(this);
        m_pModel = nullptr;
    }

    void ParameterCallback(const VORN_ParameterModel*, const NodeDescriptor* descriptor, int depth) override {
        if (QThread::currentThread() != m_pForm->thread()) {
            // A device reports values from its own threads too (a grabber's monitor thread): the form is a
            // widget, so the report is copied and handed to the form's thread, in order. A form deleted before
            // it runs drops it.
            std::shared_ptr<const NodeDescriptorCopy> copy;
            // A null descriptor is a request to refresh the values, so it is passed on as null
            // rather than copied.
            if (descriptor) copy = std::make_shared<const NodeDescriptorCopy>(*descriptor);
            QMetaObject::invokeMethod(
                m_pForm, [this, copy, depth] { HandleReport(copy ? &copy->descriptor() : nullptr, depth); },
                Qt::QueuedConnection);
            return;
        }
        HandleReport(descriptor, depth);
    }

    // Runs in the form's thread in either case. The descriptor is good for the duration of the
    // call; a queued copy is released once its call is done.
    void HandleReport(const NodeDescriptor* descriptor, int depth) {
        if (!descriptor) {
            SystemMessageInstance(VNLOG_FILE_LOGGER, "ParameterCallback", Poco::Message::PRIO_DEBUG).stream
                << "Received request from grabber to refresh all camera parameter values";
            m_pForm->m_pDelegate->RefreshValues();
            return;
        }
        switch (descriptor->reason) {
        // An enum entry takes the same way as a feature but is not counted as one.
        case NewEnumEntry: m_pForm->NewParameter(*descriptor, depth); break;
        case NewParameter:
            // Counted before NewParameter decides, so features that get no row, such as invisible
            // ones, are in the logged number too.
            ++m_featureCount;
            m_pForm->NewParameter(*descriptor, depth);
            break;
        case NewParameterValue: m_pForm->NewParameterValue(*descriptor); break;
        default: break;
        }
    }

    // Forgets the model, so that the destructor does not call it again and
    // processPropertyValueChanged returns early.
    void Destroying() override {
        if (m_pModel) m_pModel->UnregisterParameterListenner(this);
        m_pModel = nullptr;
    }

    VORNParametersBaseForm* m_pForm;
    QString m_settingsPath;
    QtVariantEditorFactory* m_pEditorFactory = nullptr;
    // Not owned. Null before SetModel and after Destroying.
    VORN_ParameterModel* m_pModel = nullptr;
    int m_featureCount = 0;
    const bool m_enableDisableEnumEntries;
    const bool m_integer64Bit;
};

VORNParametersBaseForm::VORNParametersBaseForm(QWidget* parent)
    : QWidget(parent), ui(new Ui::VORNParametersBaseForm), m_pPimpl(new VORNParametersBaseForm_Pimpl(this)),
      m_pDelegate(&m_defaultDelegate), m_pTools(new VORNParametersFormTools) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("VORNParametersBaseForm"));
    m_pVariantManager = new QtVariantPropertyManager(this);
    ui->setupUi(this);
    ui->verticalLayout->setAlignment(Qt::AlignTop);
    ui->verticalLayout->removeWidget(ui->m_pPushButtonRefresh);
    ui->verticalLayout->addWidget(ui->m_pPushButtonRefresh);

    SetUpSearchTools();
    m_pTools->emptyDocumentation = QStringLiteral("<font color=\"Gray\">") + QStringLiteral("<br>").repeated(6) +
                                   ui->m_pTextEditCodeSample->placeholderText() + QStringLiteral("</font>");
    SetuplCollapsibleCodeSamples();
    RecalculateCodeSampleHeight();
    // Taking the button out and adding it again puts it at the end of the layout, below what the
    // set-up calls above have added.
    ui->verticalLayout->removeWidget(ui->m_pPushButtonRefresh);
    ui->verticalLayout->addWidget(ui->m_pPushButtonRefresh);
    connect(this, &VORNParametersBaseForm::UpdateCodeSample, this, &VORNParametersBaseForm::on_UpdateCodeSample);

    // The search line, the code samples and the refresh button start hidden; the Set...Visible
    // functions show them.
    ui->m_pLineEditSearch->setVisible(false);
    m_pTools->codeSection->setVisible(false);
    ui->m_pPushButtonRefresh->setVisible(false);

    connect(m_pVariantManager, &QtVariantPropertyManager::valueChanged, this,
            &VORNParametersBaseForm::on_propertyValueChanged);
    m_pPimpl->m_pEditorFactory = new QtVariantEditorFactory;
    ui->m_pPropertyBrowser->setFactoryForManager(m_pVariantManager, m_pPimpl->m_pEditorFactory);

    ui->m_pPropertyBrowser->setPropertiesWithoutValueMarked(false);
    ui->m_pPropertyBrowser->setRootIsDecorated(true);
    ui->m_pPropertyBrowser->setAlternatingRowColors(false);
    connect(ui->m_pPropertyBrowser, &QtAbstractPropertyBrowser::inserted, this, &VORNParametersBaseForm::on_inserted);
    connect(ui->m_pPropertyBrowser, &QtAbstractPropertyBrowser::aboutRemoved, this,
            &VORNParametersBaseForm::on_aboutRemoved);
    connect(ui->m_pPropertyBrowser, &QtAbstractPropertyBrowser::currentItemChanged, this,
            &VORNParametersBaseForm::on_currentItemChanged);
    connect(this, &VORNParametersBaseForm::signalNewParameterValue, this, &VORNParametersBaseForm::OnNewParameterValue);
}

VORNParametersBaseForm::~VORNParametersBaseForm() {
    // The browser and the manager die with the form's children, after this
    // body: what they announce then must not reach a form that is gone.
    disconnect(ui->m_pPropertyBrowser, nullptr, this, nullptr);
    disconnect(m_pVariantManager, nullptr, this, nullptr);
    // The browser outlives this body, so it has to let go of the factory before the factory is
    // deleted.
    ui->m_pPropertyBrowser->unsetFactoryForManager(m_pVariantManager);
    delete m_pPimpl->m_pEditorFactory;
    // Its destructor unregisters the listener from the model, so no new report comes in while the
    // rest is taken down.
    delete m_pPimpl;
    delete m_pTools;
    delete ui;
}

QtTreePropertyBrowser* VORNParametersBaseForm::propertyBrowser() const {
    return ui->m_pPropertyBrowser;
}

// Only remembers the model; ConstructParametersBrowser registers the listener with it. Null is
// accepted and leaves the form without a model.
void VORNParametersBaseForm::SetModel(VORN_ParameterModel* model) {
    // A form listens to one model: the one it leaves would otherwise call a
    // listener that may be gone by then.
    if (m_pPimpl->m_pModel && m_pPimpl->m_pModel != model)
        m_pPimpl->m_pModel->UnregisterParameterListenner(m_pPimpl);
    m_pPimpl->m_pModel = model;
}

void VORNParametersBaseForm::SetFormDelegate(VORNParametersFormAbstractDelegate* delegate) {
    // Null selects the form's own delegate, so the calls through m_pDelegate need no null check. A
    // delegate passed in is not deleted here and must live as long as it is set.
    m_pDelegate = delegate ? delegate : &m_defaultDelegate;
}

void VORNParametersBaseForm::SetLineEditSearchVisible(bool visible) {
    ui->m_pLineEditSearch->setVisible(visible);
}

void VORNParametersBaseForm::SetCodeSampleVisible(bool visible) {
    m_pTools->codeSection->setVisible(visible);
}

void VORNParametersBaseForm::SetPushButtonRefreshVisible(bool visible) {
    ui->m_pPushButtonRefresh->setVisible(visible);
}

// Gives null for a null name as well as for an unknown one, so callers can pass a descriptor's
// optional names unchecked.
QtVariantProperty* VORNParametersBaseForm::propertyNamed(const char* name) const {
    if (!name) return nullptr;
    QtProperty* p = m_pVariantManager->getProperty(QString::fromUtf8(name));
    return p ? m_pVariantManager->variantProperty(p) : nullptr;
}

std::vector<long>* VORNParametersBaseForm::InitEnum2ValuesVectorOfProperty(QtVariantProperty* property) {
    // Creates an empty vector on first use. The key is the property's name, and entry i holds the
    // device value of the i-th name in the property's list.
    return &m_enumValues[property->propertyName().toStdString()];
}

std::vector<long>* VORNParametersBaseForm::FindEnum2ValuesVectorOfProperty(QtVariantProperty* property) {
    auto it = m_enumValues.find(property->propertyName().toStdString());
    return it == m_enumValues.end() ? nullptr : &it->second;
}

// Turns a device value into the row's list index. With values 0, 2, 5 the value 5 gives 2; an
// unknown value, say 7, gives 0, the same as the first entry.
int VORNParametersBaseForm::FindEnumValueIndex(QtVariantProperty* property, QVariant value) {
    const std::vector<long>* values = FindEnum2ValuesVectorOfProperty(property);
    if (!values) return 0;
    const long long v = value.toLongLong();
    for (size_t i = 0; i < values->size(); ++i)
        if ((*values)[i] == v) return static_cast<int>(i);
    return 0;
}

void VORNParametersBaseForm::ConstructParametersBrowser() {
    // addEnumEntry appends to these vectors, so leftovers from an earlier build would shift the
    // indices against the new names.
    m_enumValues.clear();
    // Clearing the manager deletes its properties, so the pointer to one of them is dropped first.
    m_pDocumentedProperty = nullptr;
    m_pVariantManager->clear();
    m_pPimpl->m_featureCount = 0;
    VORN_ParameterModel* model = m_pPimpl->m_pModel;
    if (!model) return;
    model->RegisterParameterListenner(m_pPimpl);
    // Creating and filling rows changes values. With the form's signals blocked,
    // on_propertyValueChanged still runs but its valueChanged reaches nobody.
    const bool wasBlocked = blockSignals(true);
    // The model answers through ParameterCallback, and HandleReport creates the rows and counts
    // the features; hence the reset above and the log line below.
    model->GetParameterDefinitions();
    SystemMessageInstance(VNLOG_FILE_LOGGER, "ConstructParametersBrowser", Poco::Message::PRIO_DEBUG).stream
        << m_pPimpl->m_featureCount << " parameters loaded";

    VORN::NodesHistory history;
    model->GetLoadedConfigurationParameters(history);
    // Parameters of the loaded configuration get their present value stored in the history, and
    // their rows, where they exist, are marked persistent.
    for (auto it = history.begin(); it != history.end(); ++it) {
        const QString name = QString::fromUtf8(it->name.c_str());
        model->SaveParameterInHistory(name, model->GetParameter(name));
        if (QtProperty* p = m_pVariantManager->getProperty(name)) p->setPersistent(true);
    }
    m_pDelegate->ConstructParametersBrowserModelSpecifics();
    // Restores the earlier state instead of unblocking outright, so that a caller who had blocked
    // the signals keeps them blocked.
    blockSignals(wasBlocked);
}

// Creates the row for a reported feature and puts it in the tree. Invisible features get none, and
// an enum entry extends the row of its enumeration. The interface type selects the kind of
// property, and for integers the representation and the 64-bit setting do so as well.
void VORNParametersBaseForm::NewParameter(const NodeDescriptor& d, int depth) {
    if (d.visibility == kFormInvisible) return;
    if (d.interfaceType == kFormIfEnumEntry) {
        addEnumEntry(d);
        return;
    }
    const QString name = formText(d.name);
    QtVariantPropertyManager* m = m_pVariantManager;
    QtVariantProperty* p = nullptr;
    switch (d.interfaceType) {
    case kFormIfInteger:
        if (d.representation == kFormReprIPv4) {
            p = m->addProperty(QtVariantPropertyManager::ipAddressTypeId(), name);
            p->setValue(qlonglong(d.intValue));
        } else if (d.representation == kFormReprMAC) {
            p = m->addProperty(QtVariantPropertyManager::macAddressTypeId(), name);
            p->setValue(qulonglong(d.intValue));
        } else if (m_pPimpl->m_integer64Bit) {
            p = m->addProperty(QVariant::LongLong, name);
            // Limits and step go in before the value, so that the value is set with the feature's
            // own range in force.
            p->setAttribute(QStringLiteral("minimum"), qlonglong(d.intMin));
            p->setAttribute(QStringLiteral("singleStep"), qlonglong(d.intInc));
            if (d.representation == kFormReprHex) p->setAttribute(QStringLiteral("intBase"), 16);
            p->setValue(qlonglong(d.intValue));
        } else if (name == QLatin1String("Timestamp") || name == QLatin1String("TimestampLatchValue")) {
            p = m->addProperty(QVariant::String, name);
            p->setValue(QString::number(d.intValue));
        } else {
            // The int property's range: values beyond int are clamped to it
            // rather than truncated.
            p = m->addProperty(QVariant::Int, name);
            // A larger maximum is not set at all, which leaves the property's default in place.
            if (d.intMax <= kFormIntMaxAttribute) p->setAttribute(QStringLiteral("maximum"), formClampToInt(d.intMax));
            p->setAttribute(QStringLiteral("minimum"), formClampToInt(d.intMin));
            p->setAttribute(QStringLiteral("singleStep"), formClampToInt(d.intInc));
            if (d.representation == kFormReprHex) p->setAttribute(QStringLiteral("intBase"), 16);
            p->setValue(formClampToInt(d.intValue));
        }
        break;
    case kFormIfBoolean:
        p = m->addProperty(QVariant::Bool, name);
        p->setValue(d.intValue != 0);
        break;
    case kFormIfCommand: p = m->addProperty(QtVariantPropertyManager::commandTypeId(), name); break;
    case kFormIfFloat:
        p = m->addProperty(QVariant::Double, name);
        p->setAttribute(QStringLiteral("minimum"), d.floatMin);
        p->setAttribute(QStringLiteral("maximum"), d.floatMax);
        p->setAttribute(QStringLiteral("singleStep"), d.floatInc);
        p->setAttribute(QStringLiteral("decimals"), static_cast<int>(d.floatPrecision));
        p->setValue(d.floatValue);
        break;
    case kFormIfString:
        p = m->addProperty(QVariant::String, name);
        p->setValue(formText(reinterpret_cast<const char*>(d.stringValue)));
        break;
    case kFormIfRegister:
        p = m->addProperty(QVariant::ByteArray, name);
        p->setValue(formRegisterBytes(d));
        break;
    case kFormIfCategory:
        // The category at depth 0 is the root of the tree and gets no row of its own.
        if (depth == 0) return;
        // A property that already has this name is used again, so a repeated category does not get
        // a second row.
        p = propertyNamed(d.name);
        if (!p) p = m->addProperty(QtVariantPropertyManager::groupTypeId(), name);
        break;
    case kFormIfEnumeration:
        p = m->addProperty(QtVariantPropertyManager::enumTypeId(), name);
        // Reserves room only: intMax 3 reserves 4 places. The bounds keep an odd maximum from
        // asking for a huge block, and more entries than that still fit.
        InitEnum2ValuesVectorOfProperty(p)->reserve(static_cast<size_t>(qBound<long long>(0, d.intMax + 1, 4096)));
        break;
    default: break;
    }
    if (!p) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "NewParameter", Poco::Message::PRIO_WARNING).stream
            << "Property was not created for parameter " << name.toHtmlEscaped();
        return;
    }
    p->setToolTip(formText(d.toolTip));
    p->setDisplayName(formText(d.displayName));
    p->setDescription(formText(d.description));
    p->setEnabled(d.isWritable);
    // A first setting; UpdateProperty later narrows it to features that are writable and no
    // selectors.
    p->setCanPersist(true);
    placeProperty(p, d);
}

// Hangs the row under its category or its selector. Both are looked up among existing properties,
// so one not yet reported counts as absent, and a row with neither goes to the top level.
void VORNParametersBaseForm::placeProperty(QtVariantProperty* property, const NodeDescriptor& d) {
    QtVariantProperty* parent = d.parent ? propertyNamed(d.parent->name) : nullptr;
    QtVariantProperty* selector = propertyNamed(d.selectorName);
    // A feature that names itself would become its own child, so such a reference is dropped.
    if (parent == property) parent = nullptr;
    if (selector == property) selector = nullptr;
    QtVariantProperty* chosen = nullptr;
    if (parent && selector)
        chosen = formIsAncestor(selector, parent) ? parent : selector;
    else
        chosen = parent ? parent : selector;
    QtTreePropertyBrowser* browser = ui->m_pPropertyBrowser;
    if (!chosen) {
        // A reused category comes here again, and the checks before adding keep it from being
        // listed twice.
        if (!browser->properties().contains(property)) browser->addProperty(property);
        return;
    }
    if (!chosen->subProperties().contains(property)) chosen->addSubProperty(property);
    // One property may have several browser items; each of them is folded.
    for (QtBrowserItem* item : browser->items(chosen)) browser->setExpanded(item, false);
}

// Adds one choice to an enumeration. The enumeration must have been reported before its entries,
// otherwise the entry is logged and dropped.
void VORNParametersBaseForm::addEnumEntry(const NodeDescriptor& entry) {
    QtVariantProperty* e = entry.parent ? propertyNamed(entry.parent->name) : nullptr;
    if (!e || e->propertyType() != QtVariantPropertyManager::enumTypeId()) {
        VNLOG(Poco::Message::PRIO_ERROR, "enum property for entry '%s' was not found", entry.name ? entry.name : "");
        return;
    }
    QStringList names = e->attributeValue(QStringLiteral("enumNames")).toStringList();
    names.append(formText(entry.displayName));
    // intMin carries the entry's device value. Name and value are appended in the same call, which
    // keeps their indices equal; FindEnumValueIndex and processPropertyValueChanged depend on
    // that.
    InitEnum2ValuesVectorOfProperty(e)->push_back(static_cast<long>(entry.intMin));
    e->setAttribute(QStringLiteral("enumNames"), names);
    // Comes after the names are set, because the entry is found by its display name.
    DisEnableEnumEntry(entry);
    m_pDelegate->NewParameterModelSpecifics(entry, e);
}

void VORNParametersBaseForm::DisEnableEnumEntry(const NodeDescriptor& entry) {
    if (!m_pPimpl->m_enableDisableEnumEntries || !entry.parent) return;
    QtVariantProperty* e = propertyNamed(entry.parent->name);
    if (!e || e->propertyType() != QtVariantPropertyManager::enumTypeId()) return;
    // The variant manager wraps a second, internal property, and the enum manager knows only that
    // one.
    QtProperty* internal = m_pVariantManager->internalProp(e);
    auto* enumManager = qobject_cast<QtEnumPropertyManager*>(m_pVariantManager->propertyManager(e));
    if (internal && enumManager) enumManager->setEnumEnabled(internal, formText(entry.displayName), entry.isReadable);
}

void VORNParametersBaseForm::NewParameterValue(const NodeDescriptor& descriptor) {
    OnNewParameterValue(descriptor);
}

// Brings a row up to date with a value the device reported. The value is first converted to the
// form the row holds, then UpdateProperty stores it, and the delegate is told even if nothing
// changed.
void VORNParametersBaseForm::OnNewParameterValue(const NodeDescriptor& d) {
    const char* rawName = d.name ? d.name : "";
    if (d.visibility == kFormInvisible) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Property '%s' is invisible and its value won't be updated", rawName);
        return;
    }
    if (d.interfaceType == kFormIfEnumEntry) {
        // For an entry the report matters only for whether it can be chosen; it has no row whose
        // value could change.
        DisEnableEnumEntry(d);
        return;
    }
    QtVariantProperty* p = propertyNamed(d.name);
    if (!p) {
        if (formMissingPropertyReports().insert(&d).second)
            VNLOG(Poco::Message::PRIO_ERROR, "Property '%s' was not found and its value won't be updated", rawName);
        return;
    }
    QVariant value;
    switch (d.interfaceType) {
    case kFormIfInteger: value = qlonglong(d.intValue); break;
    case kFormIfBoolean: value = d.boolValue; break;
    // A command has no value, so the variant stays invalid and only the attributes and the enabled
    // state are updated.
    case kFormIfCommand: break;
    case kFormIfFloat: value = d.floatValue; break;
    case kFormIfString: value = formText(reinterpret_cast<const char*>(d.stringValue)); break;
    case kFormIfRegister: value = formRegisterBytes(d); break;
    // The row holds a list index, not the device value: with values 0, 2, 5 a reported 5 is stored
    // as 2.
    case kFormIfEnumeration: value = qulonglong(FindEnumValueIndex(p, qlonglong(d.intValue))); break;
    default:
        SystemMessageInstance(VNLOG_FILE_LOGGER, "OnNewParameterValue", Poco::Message::PRIO_WARNING).stream
            << "Property " << formText(d.name).toHtmlEscaped() << " with unrecognized type " << "InterfaceTypeString"
            << " won't be updated";
        return;
    }
    bool changed = false;
    if (UpdateProperty(p, value, d, changed) && changed) {
        QtBrowserItem* current = ui->m_pPropertyBrowser->currentItem();
        // The documentation is redrawn only if the changed property is the selected one.
        if (current && current->property() == p) UpdateDocSection(p);
    }
    m_pDelegate->ParameterValueUpdated(d);
}

void VORNParametersBaseForm::UpdatePropertyAttributes(const NodeDescriptor& d, QtVariantProperty* p) {
    // A new range can move the value inside it, and this must not go out as an edit.
    const bool wasBlocked = blockSignals(true);
    if (d.visibility == kFormInvisible) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Property '%s' is invisible and its value won't be updated",
              d.name ? d.name : "");
    } else {
        p->setEnabled(d.isWritable);
        // Integer features shown as text have no range to set.
        if (d.interfaceType == kFormIfInteger && p->propertyType() != QVariant::String) {
            if (m_pPimpl->m_integer64Bit) {
                p->setAttribute(QStringLiteral("minimum"), qlonglong(d.intMin));
                p->setAttribute(QStringLiteral("maximum"), qlonglong(d.intMax));
            } else {
                p->setAttribute(QStringLiteral("minimum"), formClampToInt(d.intMin));
                p->setAttribute(QStringLiteral("maximum"), formClampToInt(d.intMax));
            }
            // An increment of -1 leaves the step as it is; the float branch does the same.
            if (d.intInc != -1) p->setAttribute(QStringLiteral("singleStep"), qlonglong(d.intInc));
            if (d.representation == kFormReprHex) p->setAttribute(QStringLiteral("intBase"), 16);
        } else if (d.interfaceType == kFormIfFloat) {
            p->setAttribute(QStringLiteral("minimum"), d.floatMin);
            p->setAttribute(QStringLiteral("maximum"), d.floatMax);
            if (d.floatInc != -1.0) p->setAttribute(QStringLiteral("singleStep"), d.floatInc);
            p->setAttribute(QStringLiteral("decimals"), static_cast<int>(d.floatPrecision));
        }
    }
    blockSignals(wasBlocked);
}

bool VORNParametersBaseForm::UpdateProperty(QtVariantProperty* p, const QVariant& value, const NodeDescriptor& d,
                                            bool& changed) {
    // Read before the attributes change, because a new range may already alter the value.
    const QVariant old = p->value();
    UpdatePropertyAttributes(d, p);
    const bool wasBlocked = blockSignals(true);
    if (old != value) p->setValue(value);
    p->setEnabled(d.isWritable);
    p->setCanPersist(d.isWritable && !d.isSelector);
    const QVariant now = p->value();
    // True only if the row took the value and it is a new one. If 20 is given over an old 10 and
    // the row ends at 15, changed is false and so is the result.
    changed = (now == value) && (now != old);
    blockSignals(wasBlocked);
    return now == value;
}

void VORNParametersBaseForm::on_propertyValueChanged(QtProperty* property, const QVariant& value) {
    // The slot also runs for values the form sets itself; blockSignals on the form stops this
    // emit, not the manager's signal.
    emit valueChanged(property, value);
}

// Writes an edited value to the model and then makes the row show what the model holds. Groups,
// disabled rows and a form without a model are passed over.
void VORNParametersBaseForm::processPropertyValueChanged(QtProperty* property, const QVariant& value) {
    VORN_ParameterModel* model = m_pPimpl->m_pModel;
    QtVariantProperty* p = property ? m_pVariantManager->variantProperty(property) : nullptr;
    if (!model || !p || !p->isEnabled() || p->propertyType() == QtVariantPropertyManager::groupTypeId()) return;
    const QString name = p->propertyName();
    const bool isCommand = p->propertyType() == QtVariantPropertyManager::commandTypeId();
    // A command comes without a valid value and must still be carried out; for other types an
    // invalid value means there is nothing to write.
    if (!value.isValid() && !isCommand) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "processPropertyValueChanged", Poco::Message::PRIO_DEBUG).stream
            << name.toHtmlEscaped() << " has been set to " << value.toString().toHtmlEscaped()
            << "(QVariant::Invalid), camera model will not be involved";
        return;
    }
    const bool isEnum = p->propertyType() == QtVariantPropertyManager::enumTypeId();
    QVariant toWrite = value;
    if (isEnum) {
        toWrite = 0;
        const std::vector<long>* values = InitEnum2ValuesVectorOfProperty(p);
        // The edit gives a list index and the model wants the device value: with values 0, 2, 5
        // index 1 writes 2. An index outside the list writes 0.
        const long long index = value.toLongLong();
        if (index >= 0 && index < static_cast<long long>(values->size()))
            toWrite = qlonglong((*values)[static_cast<size_t>(index)]);
    }
    bool write = true;
    // Only switching this feature off asks first. After a "No" nothing is written, and the
    // read-back below sets the row to the model's value again.
    if (name == QLatin1String("PoCXPAutoActive") && !toWrite.toBool()) {
        write = QMessageBox::warning(this, QStringLiteral("Disabling automatic PoCXP"),
                                     QStringLiteral("Deactivating automatic PoCXP management and switching to manual "
                                                    "mode\nmay damage device connected.\n\nWould you like to proceed?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) == QMessageBox::Yes;
    }
    if (write) {
        // The write may bring reports that change rows; these must not go out as further edits.
        const bool wasBlocked = blockSignals(true);
        model->SetParameter(name, toWrite);
        p->setPersistent(true);
        UpdateDocSection(p);
        blockSignals(wasBlocked);
    }
    // A command has nothing to read back.
    if (isCommand) return;
    // The model may hold another value than the one asked for: if 1003 was entered and 1000 is
    // read back, the row is set to 1000. The form's signals are blocked for this, so the
    // correction is not written again.
    QVariant readBack = model->GetParameter(name);
    if (isEnum) readBack = qulonglong(FindEnumValueIndex(p, readBack));
    if (readBack != value) {
        const bool wasBlocked = blockSignals(true);
        p->setValue(readBack);
        blockSignals(wasBlocked);
    }
}

void VORNParametersBaseForm::on_m_pPushButtonRefresh_clicked() {
    // A second call during a refresh is dropped. Waiting for the lock would block the very thread
    // that has to release it.
    if (!m_refreshLock.tryLock()) return;
    ui->m_pPushButtonRefresh->setEnabled(false);
    // Lets the button be drawn as disabled before the refresh starts, while keeping further user
    // input out.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_pDelegate->RefreshValues();
    ui->m_pPushButtonRefresh->setEnabled(true);
    m_refreshLock.unlock();
}

// Empties the browser but keeps the model and the enum values; the next ConstructParametersBrowser
// clears the latter.
void VORNParametersBaseForm::onDeviceClosed() {
    m_pDocumentedProperty = nullptr;
    m_pVariantManager->clear();
    m_pPimpl->m_featureCount = 0;
}

void VORNParametersBaseForm::on_aboutRemoved(QtBrowserItem* item) {
    // Logs the address only and does not look into the item, which is about to go.
    VNLOG(Poco::Message::PRIO_DEBUG, "%p", static_cast<void*>(item));
}

