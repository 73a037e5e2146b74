// The camera parameters page's own tree browser (the older way of showing a
// camera's features, chosen by a setting): the page listens to the camera
// model, turns every feature definition into a property of its own manager,
// nests it under its category or selector, keeps every enumeration's entry
// values and applies later value changes to the properties.

#include <cstring>
#include <limits>
#include <set>

#include "CameraModel.h"
#include "CameraParametersForm.h"
#include "GrabberModel.h"
#include "QtBrowserItem.h"
#include "QtEnumPropertyManager.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VORNParametersBaseForm.h"

// The camera page's logger: "LogLevel.CameraParametersForm" governs the legacy
// browser's records too.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "CameraParametersForm", VNLOG_LEVEL_INHERIT);

namespace {

// NewCameraParameter accepts interface types 2 to 10 and drops the rest, so a further kind needs a
// constant here, a wider range check there and a case in both switches.
constexpr int kLegacyIfInteger = 2;
constexpr int kLegacyIfBoolean = 3;
constexpr int kLegacyIfCommand = 4;
constexpr int kLegacyIfFloat = 5;
constexpr int kLegacyIfString = 6;
constexpr int kLegacyIfRegister = 7;
constexpr int kLegacyIfCategory = 8;
constexpr int kLegacyIfEnumeration = 9;
constexpr int kLegacyIfEnumEntry = 10;
constexpr int kLegacyReprHex = 4;
constexpr int kLegacyReprIPv4 = 5;
constexpr int kLegacyReprMAC = 6;
// Level indexes are clamped to 0..29 before they touch m_levelCategories, so this must not exceed
// that array's size. A level of 35 lands in slot 29.
constexpr int kLegacyLevels = 30;
// An increment of -1 means none was given, and ApplyLimits then leaves the property's step as it
// is.
constexpr long long kLegacyNoIncrement = -1;  // all bits set

// Descriptors whose value found no property, warned once for the program's life.
std::set<const NodeDescriptor*>& legacyUnmappedDescriptors() {
    // The addresses serve only as keys and are not read through, so an entry may outlive its
    // descriptor.
    static std::set<const NodeDescriptor*> reported;
    return reported;
}

// A null text becomes a null QString, so callers can pass optional descriptor fields without a
// check.
QString legacyText(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// For a register the descriptor's intMax carries the byte length and stringValue the bytes, which
// are copied into the result.
QByteArray legacyRegisterBytes(const NodeDescriptor& d) {
    const int length = static_cast<int>(static_cast<uint32_t>(d.intMax));
    // Missing data still yields an array of the announced size: length 4 with a null pointer gives
    // four zero bytes, while a zero or negative length gives an empty array.
    if (!d.stringValue || length <= 0) return QByteArray(qMax(length, 0), '\0');
    return QByteArray(reinterpret_cast<const char*>(d.stringValue), length);
}

// A property has one browser item for each place where it is shown, so all of them have to be
// collapsed.
void legacyCollapse(QtTreePropertyBrowser* browser, QtProperty* property) {
    if (!browser) return;
    for (QtBrowserItem* item : browser->items(property)) browser->setExpanded(item, false);
}

}  // namespace

// Compares the feature name given at creation, not the translated display name, and scans the
// properties one by one. Returns null when nothing matches, which callers use as the test for "not
// mapped yet".
QtProperty* CameraParametersForm::FindPropertyByName(QtVariantPropertyManager* manager, const QString& name) {
    for (QtProperty* property : manager->properties())
        if (property->propertyName() == name) return property;
    return nullptr;
}

// Forgets what belongs to the previous tree. The category and enumeration pointers refer to
// properties that the manager's clear() deletes, so this has to accompany every clear, and empty
// value lists keep new entries counting from index 0.
void CameraParametersForm::ResetLegacyBuildState() {
    for (QtProperty*& category : m_levelCategories) category = nullptr;
    m_pCurrentEnum = nullptr;
    m_enumValues.clear();
    m_definitionsCount = 0;
}

// Rebuilds the tree from nothing: the old properties go first, then the camera is asked for its
// definitions, and finally the parameters of the loaded configuration are marked as persistent.
void CameraParametersForm::ConstructCameraParametersBrowser() {
    VNLOG_SCOPE_MSG(scope, "[1300]");
    ResetLegacyBuildState();
    m_pVariantManager->clear();
    GrabberModel* grabber = Grabber();
    CameraModel* camera = GetCameraModel();
    // The clear has already happened here, so without a grabber, a camera model or a handle other
    // than 0xFFFFFFFF the browser stays empty.
    if (!grabber || grabber->GetCameraHandle(m_cameraIndex) == 0xFFFFFFFFu || !camera) return;
    // A depth above zero marks changes as made by the program. It covers the whole build, so
    // values arriving meanwhile are not passed on to the video source page one at a time.
    ++m_updateDepth;
    VORN_ParameterModel* model = camera;
    // Only one camera is listened to at a time. Without this step the previous camera would go on
    // feeding its features into this tree after a switch.
    if (m_pListenedCamera && m_pListenedCamera != camera)
        static_cast<VORN_ParameterModel*>(m_pListenedCamera.data())->UnregisterParameterListenner(this);
    // Registration must precede the request for definitions, because they come in through
    // ParameterCallback, which also counts them for the message below.
    model->RegisterParameterListenner(this);
    m_pListenedCamera = camera;
    model->GetParameterDefinitions();
    SystemMessageInstance(VNLOG_FILE_LOGGER, "ConstructCameraParametersBrowser", Poco::Message::PRIO_DEBUG).stream
        << m_definitionsCount << " parameters loaded";
    VORN::NodesHistory history;
    model->GetLoadedConfigurationParameters(history);
    // For each parameter named by the loaded configuration, the current value is read from the
    // grabber and stored in the history. A name without a property in this tree still gets its
    // history entry.
    for (auto it = history.begin(); it != history.end(); ++it) {
        const QString name = QString::fromUtf8(it->name.c_str());
        const QVariant value = grabber->GetParameter(name, kCameraParameter, m_cameraIndex);
        grabber->SaveParameterInHistory(kCameraParameter, m_cameraIndex, name, value);
        if (QtProperty* property = FindPropertyByName(m_pVariantManager, name)) property->setPersistent(true);
    }
    --m_updateDepth;
}

// Sorts the model's notifications: a null descriptor asks for a refresh of everything,
// NewParameterValue updates an existing property, and NewParameter or NewEnumEntry builds the
// tree. The level matters only for building.
void CameraParametersForm::ParameterCallback(const VORN_ParameterModel*, const NodeDescriptor* descriptor, int level) {
    if (!descriptor) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "ParameterCallback", Poco::Message::PRIO_DEBUG).stream
            << "Received request to refresh all camera parameter values";
        RefreshCameraValues();
        return;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "[816]: '%s', descriptorType %d", descriptor->name ? descriptor->name : "",
          descriptor->reason);
    if (descriptor->reason == NewParameterValue) {
        NewCameraParameterValue(*descriptor);
        return;
    }
    // Counted before any filtering, so the logged total can be higher than the number of
    // properties created.
    ++m_definitionsCount;
    if (descriptor->reason == NewParameter || descriptor->reason == NewEnumEntry)
        NewCameraParameter(*descriptor, level);
}

// Creates the property for one definition, gives it value, limits and texts, and then finds its
// place in the tree. The result depends on arrival order: categories and selectors must come
// before the features nested under them, and an enumeration directly before its own entries.
void CameraParametersForm::NewCameraParameter(const NodeDescriptor& d, int level) {
    if (d.visibility == NodeVisibility_Invisible || d.interfaceType <= 1 || d.interfaceType > kLegacyIfEnumEntry)
        return;
    if (d.interfaceType == kLegacyIfCategory) {
        // The topmost category gets no property, so its children become top-level items. The new
        // logic recognises it by the missing parent, the older one by level 0.
        if (m_newNestingLogic ? d.parent == nullptr : level == 0) return;
    }
    const QString name = legacyText(d.name);
    if (d.interfaceType == kLegacyIfEnumEntry) {
        // An entry joins the enumeration created last. Entries whose enumeration was not created
        // are dropped.
        if (!m_pCurrentEnum) return;
        QStringList names = m_pCurrentEnum->attributeValue(QStringLiteral("enumNames")).toStringList();
        names.append(legacyText(d.displayName));
        ++m_updateDepth;
        m_pCurrentEnum->setAttribute(QStringLiteral("enumNames"), names);
        --m_updateDepth;
        // The value goes to the same position as the name just appended, and EnumIndexOfValue
        // relies on this pairing. If the third entry has value 17, the name at index 2 and the
        // value at index 2 belong together.
        m_enumValues[m_pCurrentEnum->propertyName().toStdString()].push_back(static_cast<long>(d.intMin));
        // Must follow the enumNames update, because the entry is looked up by its display name.
        EnableDisableEnumEntry(d);
        if (m_pCurrentEnum->propertyName() == QLatin1String("PixelFormat")) VideoSourcePixelFormat(d);
        return;
    }

    QtVariantPropertyManager* m = m_pVariantManager;
    QtVariantProperty* p = nullptr;
    ++m_updateDepth;
    switch (d.interfaceType) {
    case kLegacyIfInteger:
        // The representation selects the editor type for integers: address types for IPv4 and MAC,
        // otherwise a plain integer whose width follows m_integer64Bit.
        if (d.representation == kLegacyReprIPv4) {
            p = m->addProperty(QtVariantPropertyManager::ipAddressTypeId(), name);
            if (p) p->setValue(qlonglong(d.intValue));
        } else if (d.representation == kLegacyReprMAC) {
            p = m->addProperty(QtVariantPropertyManager::macAddressTypeId(), name);
            if (p) p->setValue(qulonglong(d.intValue));
        } else {
            p = m->addProperty(m_integer64Bit ? int(QVariant::LongLong) : int(QVariant::Int), name);
            if (p) p->setValue(qlonglong(d.intValue));
        }
        break;
    case kLegacyIfBoolean:
        p = m->addProperty(QVariant::Bool, name);
        if (p) p->setValue(d.intValue != 0);
        break;
    // A command gets no initial value, since its descriptor has none to show.
    case kLegacyIfCommand: p = m->addProperty(QtVariantPropertyManager::commandTypeId(), name); break;
    case kLegacyIfFloat:
        p = m->addProperty(QVariant::Double, name);
        if (p) {
            p->setAttribute(QStringLiteral("decimals"), static_cast<int>(d.floatPrecision));
            p->setValue(d.floatValue);
        }
        break;
    case kLegacyIfString:
        p = m->addProperty(QVariant::String, name);
        if (p) p->setValue(legacyText(reinterpret_cast<const char*>(d.stringValue)));
        break;
    case kLegacyIfRegister:
        p = m->addProperty(QVariant::ByteArray, name);
        if (p) p->setValue(legacyRegisterBytes(d));
        break;
    case kLegacyIfCategory:
        // A category can be announced again, and reusing the property of that name keeps its
        // children together instead of opening a second group.
        if (QtProperty* existing = FindPropertyByName(m, name)) p = m->variantProperty(existing);
        if (!p) p = m->addProperty(QtVariantPropertyManager::groupTypeId(), name);
        break;
    case kLegacyIfEnumeration:
        p = m->addProperty(QtVariantPropertyManager::enumTypeId(), name);
        // Assigned even when creation failed: the null then stops the following entries from being
        // added to the previous enumeration.
        m_pCurrentEnum = p;
        break;
    default: break;
    }
    --m_updateDepth;
    if (!p) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "NewCameraParameter", Poco::Message::PRIO_WARNING).stream
            << "Property was not created for parameter " << name;
        return;
    }
    ApplyLimits(d, p);
    p->setToolTip(legacyText(d.toolTip));
    p->setDisplayName(legacyText(d.displayName));
    p->setCanPersist(true);

    QtProperty* parent = nullptr;
    if (m_newNestingLogic) {
        // A selector wins over the category. A feature whose parent is category A and whose
        // selector is B is nested under B.
        const char* parentName = d.selectorName ? d.selectorName : (d.parent ? d.parent->name : nullptr);
        const char* nodeName = d.parent && d.parent->name ? d.parent->name : "";
        if (!parentName) {
            VNLOG(Poco::Message::PRIO_DEBUG, "[1039]: Parameter '%s' has no parent or selector node", d.name);
        } else {
            parent = FindPropertyByName(m, QString::fromUtf8(parentName));
            // A property must not become its own child. This can happen when a category shares its
            // name with its parent.
            if (parent == p) parent = nullptr;
            if (parent) {
                VNLOG(Poco::Message::PRIO_DEBUG, "[1027]: Parent '%s' of parameter '%s' in the browser: '%s'", nodeName,
                      d.name, parent->propertyName().toUtf8().constData());
                VNLOG(Poco::Message::PRIO_DEBUG, "[1044]: Parent property of '%s' => '%s'", d.name,
                      parent->propertyName().toUtf8().constData());
            } else if (std::strcmp(nodeName, "Root") != 0) {
                VNLOG(Poco::Message::PRIO_WARNING,
                      "[1033]: Parent/selector '%s' of parameter '%s' was not yet mapped to the browser", nodeName,
                      d.name);
            }
        }
        if (!parent) VNLOG(Poco::Message::PRIO_DEBUG, "[1059]: Parent property of '%s' => _NONE_", d.name);
    } else {
        // The older logic nests by depth. Level 3 gives slot 3 for the node itself and slot 2 for
        // its parent, while level 0 is clamped to slot 0 for both.
        const int at = qBound(0, level, kLegacyLevels - 1);
        const int above = qBound(0, level - 1, kLegacyLevels - 1);
        // The selector is considered only for a feature at a level where a category has already
        // been recorded. Otherwise the category one level up is used, and at level 1 or below the
        // node stays at the top.
        if (m_levelCategories[at] && d.interfaceType != kLegacyIfCategory) {
            QtProperty* selector = d.selectorName ? FindPropertyByName(m, QString::fromUtf8(d.selectorName)) : nullptr;
            parent = selector ? selector : m_levelCategories[above];
        } else if (level > 1) {
            parent = m_levelCategories[above];
        }
        if (parent == p) parent = nullptr;
    }
    if (parent) {
        // A reused category may already hang under this parent, so it is added only once.
        if (!parent->subProperties().contains(p)) parent->addSubProperty(p);
        legacyCollapse(m_pBrowser, parent);
    } else if (m_pBrowser && !m_pBrowser->properties().contains(p)) {
        m_pBrowser->addProperty(p);
    }
    if (!m_newNestingLogic && d.interfaceType == kLegacyIfCategory) {
        // Later nodes one level deeper find their parent in this slot. A further category at the
        // same level replaces it, which ends the previous group.
        m_levelCategories[qBound(0, level, kLegacyLevels - 1)] = p;
        if (m_pBrowser) m_pBrowser->setExpanded(m_pBrowser->topLevelItem(p), false);
    }
}

// Carries one value change into an existing property. Invisible features are skipped first because
// no property was made for them, and an enumeration entry changes only whether it can be chosen.
void CameraParametersForm::NewCameraParameterValue(const NodeDescriptor& d) {
    if (d.visibility == NodeVisibility_Invisible) {
        VNLOG(Poco::Message::PRIO_DEBUG, "[698]: Property '%s' is invisible and its value won't be updated",
              d.name ? d.name : "");
        return;
    }
    if (d.interfaceType == kLegacyIfEnumEntry) {
        EnableDisableEnumEntry(d);
        return;
    }
    QtProperty* found = FindPropertyByName(m_pVariantManager, legacyText(d.name));
    QtVariantProperty* p = found ? m_pVariantManager->variantProperty(found) : nullptr;
    if (!p) {
        // The insertion succeeds only the first time, so a feature that keeps changing logs one
        // warning instead of one for each change.
        if (legacyUnmappedDescriptors().insert(&d).second)
            VNLOG(Poco::Message::PRIO_WARNING, "[713]: Property '%s' was not found and its value won't be updated",
                  d.name ? d.name : "");
        return;
    }
    QVariant value;
    switch (d.interfaceType) {
    case kLegacyIfInteger: value = qlonglong(d.intValue); break;
    case kLegacyIfBoolean: value = d.boolValue; break;
    // The value stays invalid for a command; it still goes through UpdateProperty so that its
    // enabled state follows the camera.
    case kLegacyIfCommand: break;
    case kLegacyIfFloat: value = d.floatValue; break;
    case kLegacyIfString: value = legacyText(reinterpret_cast<const char*>(d.stringValue)); break;
    case kLegacyIfRegister: value = legacyRegisterBytes(d); break;
    case kLegacyIfEnumeration: {
        // An enumeration property holds the index of the entry, not the camera's value, so the
        // value is translated. When the parameter form has a property of this name, its index
        // replaces the one found here.
        long long index = EnumIndexOfValue(p, qlonglong(d.intValue));
        if (VORNParametersBaseForm* form = parameterForm())
            if (QtProperty* formProperty = FindPropertyByName(m_pFormManager, p->propertyName()))
                index = form->FindEnumValueIndex(m_pFormManager->variantProperty(formProperty), qlonglong(d.intValue));
        value = int(index);
        break;
    }
    default:
        SystemMessageInstance(VNLOG_FILE_LOGGER, "NewCameraParameterValue", Poco::Message::PRIO_WARNING).stream
            << "Property " << legacyText(d.name) << " with unrecognized type " << "InterfaceTypeString"
            << " won't be updated";
        return;
    }
    ++m_updateDepth;
    UpdateProperty(p, value, d);
    --m_updateDepth;
    // Zero means this is a single change and not part of a running rebuild, so the video source
    // page may be told.
    if (m_updateDepth == 0) VideoSourceParameterChanged(d);
    // The threshold is inclusive: 0x20000 passes true and 0x1FFFF passes false.
    if (d.name && std::strcmp(d.name, "VersionUsed") == 0) SetHeartbeatVisible(d.intValue >= 0x20000);
}

// Brings range and enabled state up to date, then writes the value and logs the change. Limits go
// first so that the value is judged by the new range: if the maximum grows from 100 to 200, a new
// value of 150 must not meet the old maximum.
void CameraParametersForm::UpdateProperty(QtVariantProperty* p, const QVariant& value, const NodeDescriptor& d) {
    const QString displayName = p->displayName();
    const QVariant old = p->value();
    ApplyLimits(d, p);
    // An equal value ends the work only after the limits were applied, so a feature that merely
    // became read-only is still updated.
    if (old == value) return;
    p->setValue(value);
    const QVariant now = p->value();
    // The manager may have kept something other than the requested value, and then no change is
    // reported.
    if (now != value) return;
    if (now != old) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "UpdateProperty", Poco::Message::PRIO_DEBUG).stream
            << "CameraParametersForm (" << (m_cameraIndex + 1) << "): Parameter '" << displayName
            << "' has changed from " << old.toString() << " to " << value.toString();
    } else if (p->propertyName() == QLatin1String("CameraChannelState")) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "UpdateProperty", Poco::Message::PRIO_DEBUG).stream
            << "CameraParametersForm (" << (m_cameraIndex + 1) << "): Parameter '" << displayName
            << "' has NOT changed from " << old.toString() << " to " << value.toString();
    }
}

// Transfers writability, range and step from the descriptor. It serves both creation and later
// updates, and raises the depth itself because setting attributes can trigger change signals.
void CameraParametersForm::ApplyLimits(const NodeDescriptor& d, QtVariantProperty* p) {
    ++m_updateDepth;
    p->setEnabled(d.isWritable);
    // The type check limits this branch to properties created as Int or LongLong, so address
    // editors receive no numeric range.
    if (d.interfaceType == kLegacyIfInteger && (p->propertyType() == QVariant::Int ||
                                                 p->propertyType() == QVariant::LongLong)) {
        long long minimum = d.intMin;
        long long maximum = d.intMax;
        if (!m_integer64Bit) {
            // A 32-bit property cannot hold wider limits, so they are cut to the int range: a
            // maximum of 4294967295 becomes 2147483647.
            minimum = qBound<long long>(std::numeric_limits<int>::min(), minimum, std::numeric_limits<int>::max());
            maximum = qBound<long long>(std::numeric_limits<int>::min(), maximum, std::numeric_limits<int>::max());
        }
        p->setAttribute(QStringLiteral("minimum"), minimum);
        p->setAttribute(QStringLiteral("maximum"), maximum);
        if (d.intInc != kLegacyNoIncrement) p->setAttribute(QStringLiteral("singleStep"), qlonglong(d.intInc));
        if (d.representation == kLegacyReprHex) p->setAttribute(QStringLiteral("intBase"), 16);
    } else if (d.interfaceType == kLegacyIfFloat) {
        p->setAttribute(QStringLiteral("minimum"), d.floatMin);
        p->setAttribute(QStringLiteral("maximum"), d.floatMax);
        // For floats -1.0 plays the same role as -1 for integers and leaves the step alone.
        if (d.floatInc != -1.0) p->setAttribute(QStringLiteral("singleStep"), d.floatInc);
        if (d.representation == kLegacyReprHex) p->setAttribute(QStringLiteral("intBase"), 16);
    }
    --m_updateDepth;
}

// Makes one entry selectable or not according to its isReadable flag. The enumeration is found
// through the entry's parent name, so this works during the build as well as for later changes,
// and it does nothing if the option is off.
void CameraParametersForm::EnableDisableEnumEntry(const NodeDescriptor& entry) {
    if (!m_enableDisableEnumEntries || !entry.parent || !entry.parent->name) return;
    QtProperty* found = FindPropertyByName(m_pVariantManager, QString::fromUtf8(entry.parent->name));
    QtVariantProperty* e = found ? m_pVariantManager->variantProperty(found) : nullptr;
    if (!e) return;
    // The variant property only wraps another one, and the switch for single entries exists on the
    // enumeration manager behind it.
    QtProperty* internal = m_pVariantManager->internalProp(e);
    auto* enumManager = internal ? qobject_cast<QtEnumPropertyManager*>(internal->propertyManager()) : nullptr;
    if (enumManager) enumManager->setEnumEnabled(internal, legacyText(entry.displayName), entry.isReadable);
}

// Returns the position of a camera value in the list gathered while building. With values 1, 5 and
// 17 the value 17 gives 2. An unknown enumeration or value gives 0, the same as the first entry,
// so callers cannot tell these cases apart.
long long CameraParametersForm::EnumIndexOfValue(QtVariantProperty* property, const QVariant& value) {
    auto it = m_enumValues.find(property->propertyName().toStdString());
    if (it == m_enumValues.end()) return 0;
    const long long v = value.toLongLong();
    for (size_t i = 0; i < it->second.size(); ++i)
        if (it->second[i] == v) return static_cast<long long>(i);
    return 0;
}
