/*
 * Lets the user pick a byte range of an address space, moves its bytes between a transport and a
 * hex view, and remembers ranges under names. The handlers of the three number boxes keep start,
 * length and end in step and finish in AdjustGui, which fits the hex view to the length and shows
 * the matching preset's name. Presets are held twice, as JSON by name in m_presets and as names by
 * range in m_presetNames, and SavePreset updates both. SetSpaces has to run before a preset can
 * select its space. A transfer that is not refused also stores the range for the next start.
 */
#include "DeviceRegisters.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

#include "GuiSettings.h"
#include "QHexEdit.h"
#include "QLongLongSpinBox.h"
#include "SystemMessage.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Holds a list of JSON texts; SaveSets writes exactly one and SetSpaces reads the first.
const char deviceRegistersSetsSetting[] = "AdvancedGui.DeviceRegisters.sets";
// Must equal the space's name in the combo box, as on_cxp2Event compares the two texts.
const char deviceRegistersEventsSpace[] = "CXP 2.0 Events";
constexpr quint64 deviceRegistersMaxAddress = 0xFFFFFFFFull;

QLabel* deviceRegistersLabel(QWidget* parent, QHBoxLayout* row, const char* name, const char* text) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    row->addWidget(label);
    return label;
}

// The object name matters beyond styling: connectSlotsByName finds the on_<name>_valueChanged
// handlers by it. The range is set before the value so that the value is not held to the widget's
// default range.
QLongLongSpinBox* deviceRegistersNumber(QWidget* parent, QHBoxLayout* row, const char* name, bool hex,
                                        vn_int64_t maximum, vn_int64_t value) {
    auto* spin = new QLongLongSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    if (hex) {
        spin->setBase(16);
        spin->setUpperCase(true);
        spin->setPrefix(QStringLiteral("0x"));
    }
    spin->setRange(0, maximum);
    spin->setValue(value);
    row->addWidget(spin, 1);
    return spin;
}

// A JSON number as a 64-bit integer: fractions are cut, values beyond the
// 64-bit range (and NaN) are held at its ends instead of being converted
// out of range.
qint64 deviceRegistersJsonInteger(const QJsonValue& value) {
    // A missing or non-numeric value reads as 0.
    const double number = value.toDouble(0);
    // NaN is the one number that differs from itself; it becomes 0 here, before the casts.
    if (!(number == number)) return 0;
    // As a double this literal rounds up to 2^63, so the test catches exactly the values that do
    // not fit. The next smaller double, 2^63 - 1024, still converts.
    if (number >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

}  // namespace

// Orders by space, port, start and length in turn, as the key of m_presetNames needs. Two presets
// count as the same range only when all four fields agree, so a new field that tells ranges apart
// has to be compared here too.
bool DeviceRegisters::Preset::operator<(const Preset& other) const {
    if (space != other.space) return space < other.space;
    if (port != other.port) return port < other.port;
    if (start != other.start) return start < other.start;
    return bytes < other.bytes;
}

// Until SetPresets supplies an object, presets are kept in the form's own m_ownPresets, so
// m_presets is never null.
DeviceRegisters::DeviceRegisters(QWidget* parent) : QWidget(parent), m_presets(&m_ownPresets) {
    setObjectName(QStringLiteral("DeviceRegisters"));
    resize(959, 428);
    auto* layout = new QVBoxLayout(this);
    auto* addresses = new QHBoxLayout;
    addresses->setObjectName(QStringLiteral("horizontalLayoutAddresses"));
    comboBoxSpaces = new QComboBox(this);
    comboBoxSpaces->setObjectName(QStringLiteral("comboBoxSpaces"));
    comboBoxSpaces->setMaxVisibleItems(20);
    addresses->addWidget(comboBoxSpaces, 2);
    deviceRegistersLabel(this, addresses, "labelPort", "Port:");
    spinBoxPort = new QSpinBox(this);
    spinBoxPort->setObjectName(QStringLiteral("spinBoxPort"));
    spinBoxPort->setRange(-1, 7);
    spinBoxPort->setValue(-1);
    addresses->addWidget(spinBoxPort);
    deviceRegistersLabel(this, addresses, "labelStart", "Start (hex): ");
    spinBoxStart = deviceRegistersNumber(this, addresses, "spinBoxStart", true,
                                         std::numeric_limits<vn_int64_t>::max(), 0);
    deviceRegistersLabel(this, addresses, "labelLength", "Legth:");
    spinBoxLength = deviceRegistersNumber(this, addresses, "spinBoxLength", false, kMaxLength, 4);
    deviceRegistersLabel(this, addresses, "labelEnd", "End (hex): ");
    // The initial values already agree: start 0 and length 4 give end 3.
    spinBoxEnd = deviceRegistersNumber(this, addresses, "spinBoxEnd", true, std::numeric_limits<vn_int64_t>::max(), 3);
    pushButtonRead = new QPushButton(QStringLiteral("Read"), this);
    pushButtonRead->setObjectName(QStringLiteral("pushButtonRead"));
    addresses->addWidget(pushButtonRead);
    pushButtonWrite = new QPushButton(QStringLiteral("Write"), this);
    pushButtonWrite->setObjectName(QStringLiteral("pushButtonWrite"));
    addresses->addWidget(pushButtonWrite);
    layout->addLayout(addresses);

    auto* presets = new QHBoxLayout;
    presets->setObjectName(QStringLiteral("horizontalLayoutPresets"));
    comboBoxPresets = new QComboBox(this);
    comboBoxPresets->setObjectName(QStringLiteral("comboBoxPresets"));
    comboBoxPresets->setEditable(true);
    comboBoxPresets->lineEdit()->setPlaceholderText(QStringLiteral("Select or describe and save"));
    presets->addWidget(comboBoxPresets, 1);
    toolButtonSavePreset = new QToolButton(this);
    toolButtonSavePreset->setObjectName(QStringLiteral("toolButtonSavePreset"));
    toolButtonSavePreset->setText(QStringLiteral("..."));
    toolButtonSavePreset->setArrowType(Qt::NoArrow);
    toolButtonSavePreset->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    presets->addWidget(toolButtonSavePreset);
    layout->addLayout(presets);

    m_hexEdit = new QHexEdit(this);
    m_hexEdit->setObjectName(QStringLiteral("hexEdit"));
    m_hexEdit->setAsciiArea(true);
    m_hexEdit->setOverwriteMode(true);
    m_hexEdit->setReadOnly(false);
    m_hexEdit->setAddressArea(true);
    m_hexEdit->setAddressWidth(10);
    layout->addWidget(m_hexEdit, 1);

    // Comes after all children exist and carry their names, because the slots are found by name.
    // It also means that the initial values above run no handler.
    QMetaObject::connectSlotsByName(this);
    // The dispatcher signals each wake-up of the event loop, which lets awake() follow the preset
    // text without a connection to each place that changes it. A thread without a dispatcher
    // yields null.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &DeviceRegisters::awake);
}

DeviceRegisters::~DeviceRegisters() = default;

QString DeviceRegisters::statusText() const { return m_statusLabel ? m_statusLabel->text() : QString(); }

// end = start + length - 1 and length = end - start + 1 of values between 0
// and 2^63 - 1, held in that range instead of overflowing; the spin boxes
// then clamp to their own ranges.
vn_int64_t DeviceRegisters::rangeEnd(vn_int64_t start, vn_int64_t length) {
    // For example, start 0x100 and length 4 give end 0x103. Start 0 with length 0 would give -1
    // and is held at 0; the 128-bit type keeps start 2^63 - 1 plus a length from overflowing
    // before the clamp.
    const __int128 end = static_cast<__int128>(start) + length - 1;
    return static_cast<vn_int64_t>(std::min<__int128>(std::max<__int128>(end, 0), std::numeric_limits<vn_int64_t>::max()));
}

vn_int64_t DeviceRegisters::rangeLength(vn_int64_t start, vn_int64_t end) {
    // An end below the start gives zero or less and is held at 0: start 0x10 and end 0x05 give
    // -10, hence length 0.
    const __int128 length = static_cast<__int128>(end) - start + 1;
    return static_cast<vn_int64_t>(
        std::min<__int128>(std::max<__int128>(length, 0), std::numeric_limits<vn_int64_t>::max()));
}

// Moving the start keeps the length and shifts the end. Setting the end runs its handler, which
// computes the same length again, so the chain stops there. At the top the clamp feeds back: start
// 2^63 - 1 with length 4 gets end 2^63 - 1, from which the length becomes 1.
void DeviceRegisters::on_spinBoxStart_valueChanged(vn_int64_t value) {
    spinBoxEnd->setValue(rangeEnd(value, spinBoxLength->value()));
    AdjustGui();
}

void DeviceRegisters::on_spinBoxLength_valueChanged(vn_int64_t value) {
    spinBoxEnd->setValue(rangeEnd(spinBoxStart->value(), value));
    AdjustGui();
}

// The start stays fixed and the length follows. The length box clamps to kMaxLength; if that
// changes the length, its handler pulls the end back. With start 0, an end of 0x2000000 thus ends
// up as 0xFFFFFF.
void DeviceRegisters::on_spinBoxEnd_valueChanged(vn_int64_t value) {
    spinBoxLength->setValue(rangeLength(spinBoxStart->value(), value));
    AdjustGui();
}

// The port takes no part in the range arithmetic, but it is part of a preset's key, so the name
// has to be looked up again.
void DeviceRegisters::on_spinBoxPort_valueChanged(int) { SelectActivePreset(); }

void DeviceRegisters::AdjustGui() {
    AdjustDataSize();
    SelectActivePreset();
}

// Bytes already in the view survive a change of length: going from 4 to 8 appends four zero bytes,
// going back cuts them off. A view that already fits is left untouched.
void DeviceRegisters::AdjustDataSize() {
    const int n = static_cast<int>(std::min<vn_int64_t>(spinBoxLength->value(), kMaxLength));
    QByteArray bytes = m_hexEdit->data();
    if (bytes.size() == n) return;
    if (bytes.size() < n)
        bytes.append(QByteArray(n - bytes.size(), '\0'));
    else
        bytes.truncate(n);
    m_hexEdit->setData(bytes);
}

DeviceRegisters::Preset DeviceRegisters::currentPreset() const {
    Preset preset;
    preset.space = comboBoxSpaces->currentText();
    preset.port = spinBoxPort->value();
    preset.start = spinBoxStart->value();
    preset.bytes = spinBoxLength->value();
    return preset;
}

// Sets just the edit text, not the combo box index, so no preset is loaded from here. Without a
// match the text is cleared, which also discards a name typed before the range was changed.
void DeviceRegisters::SelectActivePreset() {
    auto found = m_presetNames.find(currentPreset());
    comboBoxPresets->setEditText(found == m_presetNames.end() ? QString() : found->second);
}

void DeviceRegisters::on_comboBoxSpaces_currentTextChanged(const QString& space) {
    // While SetSpaces fills the box, the first item becomes current by itself; that must not count
    // as a choice by the user.
    if (m_fillingSpaces) return;
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, __FUNCTION__, "[239]: Space '%s' selected",
                                                  space.toUtf8().constData());
    if (m_statusLabel) m_statusLabel->setText(m_spaces.value(space));
    spinBoxPort->setValue(-1);
    // Called directly because the port may already have been -1, in which case its box reports no
    // change.
    AdjustGui();
}

// Expects to be called once, since each call creates a status bar and appends to the combo box.
// Until then there is no status label, which is why other methods test it for null.
void DeviceRegisters::SetSpaces(const QList<QPair<QString, QString>>& spaces) {
    m_statusBar = new QStatusBar(this);
    m_statusLabel = new QLabel(QStringLiteral("Status Text"), m_statusBar);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusBar->addWidget(m_statusLabel, 1);
    layout()->addWidget(m_statusBar);
    m_fillingSpaces = true;
    for (const auto& space : spaces) {
        comboBoxSpaces->addItem(space.first);
        m_spaces.insert(space.first, space.second);
    }
    if (!spaces.isEmpty()) {
        comboBoxSpaces->setCurrentIndex(0);
        // Set by hand because the handler that normally shows the description is held off by
        // m_fillingSpaces.
        m_statusLabel->setText(spaces.first().second);
    }
    m_fillingSpaces = false;
    const QStringList sets =
        InitSetting<QStringList>(SettingConf, QLatin1String(deviceRegistersSetsSetting), QStringList());
    // The spaces must be in the box by now, or the stored set could not select its space.
    if (!sets.isEmpty()) LoadPreset(sets.first());
    AdjustGui();
}

DeviceRegisters::Preset DeviceRegisters::PresetFromJson(const QJsonObject& json) {
    Preset preset;
    preset.space = json.value(QLatin1String("space")).toString();
    preset.port = json.value(QLatin1String("port")).toInt(0);
    preset.start = deviceRegistersJsonInteger(json.value(QLatin1String("start")));
    preset.bytes = deviceRegistersJsonInteger(json.value(QLatin1String("bytes")));
    return preset;
}

QJsonObject DeviceRegisters::PresetToJson(const Preset& preset) {
    QJsonObject json;
    json.insert(QStringLiteral("space"), preset.space);
    json.insert(QStringLiteral("port"), preset.port);
    json.insert(QStringLiteral("start"), static_cast<double>(preset.start));
    json.insert(QStringLiteral("bytes"), static_cast<double>(preset.bytes));
    return json;
}

// Text that does not parse gives an empty object, hence a preset with no space name, port 0, start
// 0 and length 0.
void DeviceRegisters::LoadPreset(const QString& json) {
    LoadPreset(QJsonDocument::fromJson(json.toUtf8()).object());
}

void DeviceRegisters::LoadPreset(const QJsonObject& preset) { LoadPreset(PresetFromJson(preset)); }

// The space goes first because its handler resets the port to -1 and would overwrite a port set
// earlier. An unknown space leaves the current one selected while the rest is still applied. With
// length 4 before, a preset of start 0x1000 and 16 bytes moves the end to 0x1003 and then to
// 0x100F.
void DeviceRegisters::LoadPreset(const DeviceRegisters::Preset& preset) {
    const int index = comboBoxSpaces->findText(preset.space);
    if (index >= 0) comboBoxSpaces->setCurrentIndex(index);
    spinBoxPort->setValue(preset.port);
    spinBoxStart->setValue(preset.start);
    spinBoxLength->setValue(preset.bytes);
    // Needed when the widgets already held these values and no handler ran.
    SelectActivePreset();
}

void DeviceRegisters::LoadPresetByKey(const QString& name) {
    // The text may also be empty or a name not yet saved; such names change nothing.
    if (m_presets->contains(name)) LoadPreset(m_presets->value(name).toObject());
}

// Keeps the pointer and later writes saved presets into the caller's object, which therefore has
// to outlive its use here. Null leaves the current store in place.
void DeviceRegisters::SetPresets(QJsonObject* presets) {
    if (!presets) return;
    m_presets = presets;
    {
        // Without the blocker the first item added to an empty box would become current and load
        // its preset over the range in the widgets.
        const QSignalBlocker blocker(comboBoxPresets);
        for (auto it = presets->begin(); it != presets->end(); ++it) {
            comboBoxPresets->addItem(it.key());
            // If two names hold the same range, the later one in the iteration is the one shown
            // for it.
            m_presetNames[PresetFromJson(it.value().toObject())] = it.key();
        }
        comboBoxPresets->setCurrentIndex(-1);
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[88]: iCurrentPreset: %d",
                                            comboBoxPresets->currentIndex());
    SelectActivePreset();
}

void DeviceRegisters::on_comboBoxPresets_currentIndexChanged(int) { LoadPresetByKey(comboBoxPresets->currentText()); }

// Fills `preset` with the current range in every case, even without a name, because SaveSets needs
// it; the preset stores change only when a name is given.
void DeviceRegisters::SavePreset(QJsonObject& preset) {
    const Preset current = currentPreset();
    preset = PresetToJson(current);
    const QString name = comboBoxPresets->currentText();
    if (name.isEmpty()) return;
    // Removing or adding items can change the current index, whose handler would load another
    // preset in the middle of saving.
    const QSignalBlocker blocker(comboBoxPresets);
    if (m_presets->contains(name)) {
        // The name may have stood for another range; that range must no longer lead to it.
        m_presetNames.erase(PresetFromJson(m_presets->value(name).toObject()));
        m_presets->remove(name);
    }
    // A range keeps one name: saving the range of "A" as "B" removes "A" from the store, the box
    // and the lookup. Saving unchanged under the same name finds nothing here, as its entry was
    // erased above.
    auto old = m_presetNames.find(current);
    if (old != m_presetNames.end()) {
        m_presets->remove(old->second);
        const int item = comboBoxPresets->findText(old->second, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0) comboBoxPresets->removeItem(item);
        m_presetNames.erase(old);
    }
    m_presets->insert(name, preset);
    m_presetNames[current] = name;
    if (comboBoxPresets->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        comboBoxPresets->addItem(name);
        // Removing the old item may have altered the edit text, so it is set again from the
        // lookup.
        SelectActivePreset();
    }
}

void DeviceRegisters::on_toolButtonSavePreset_clicked() {
    QJsonObject scratch;
    SavePreset(scratch);
}

void DeviceRegisters::on_toolButtonSavePreset_triggered(QAction*) {
    QJsonObject scratch;
    SavePreset(scratch);
}

// Goes through SavePreset, so a name standing in the preset box is saved or updated along with the
// last range.
void DeviceRegisters::SaveSets() {
    QJsonObject set;
    SavePreset(set);
    SaveSetting<QStringList>(SettingConf, QLatin1String(deviceRegistersSetsSetting),
                             QStringList{QString::fromUtf8(QJsonDocument(set).toJson(QJsonDocument::Compact))});
}

// Returns true after logging the reason, and the caller must then transfer nothing. `function` is
// the name the message is logged under.
bool DeviceRegisters::rangeRefused(const char* function) {
    const quint64 start = static_cast<quint64>(spinBoxStart->value());
    const quint64 length = static_cast<quint64>(spinBoxLength->value());
    if (start > deviceRegistersMaxAddress) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, function, Poco::Message::PRIO_WARNING).stream
            << "Start 0x" << QString::number(start, 16).toUpper()
            << " is beyond the 32-bit register space: nothing was transferred";
        return true;
    }
    // The start is at most 2^32 - 1 and the length at most kMaxLength: no overflow.
    if (length > 0 && start + length - 1 > deviceRegistersMaxAddress) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, function, Poco::Message::PRIO_WARNING).stream
            << "The range 0x" << QString::number(start, 16).toUpper() << " to 0x"
            << QString::number(start + length - 1, 16).toUpper()
            << " reaches beyond the 32-bit register space: nothing was transferred";
        return true;
    }
    return false;
}

void DeviceRegisters::on_pushButtonRead_clicked() {
    if (!transport || rangeRefused("on_pushButtonRead_clicked")) return;
    const QByteArray bytes = transport->Read(comboBoxSpaces->currentText(), spinBoxPort->value(),
                                             static_cast<quint64>(spinBoxStart->value()),
                                             static_cast<unsigned>(spinBoxLength->value()));
    // The view takes whatever count of bytes the transport returned; on_pushButtonWrite_clicked
    // checks it against the length before writing.
    m_hexEdit->setData(bytes);
    m_hexEdit->setAddressOffset(spinBoxStart->value());
    SaveSets();
}

void DeviceRegisters::on_pushButtonWrite_clicked() {
    if (!transport || rangeRefused("on_pushButtonWrite_clicked")) return;
    const QByteArray bytes = m_hexEdit->data();
    // The counts can differ after an event or a read that returned another number of bytes, since
    // neither adjusts the length box.
    if (bytes.size() != spinBoxLength->value()) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, "on_pushButtonWrite_clicked", Poco::Message::PRIO_WARNING).stream
            << "The hex view holds " << bytes.size() << " bytes for a range of " << spinBoxLength->value()
            << ": nothing was written";
        return;
    }
    transport->Write(comboBoxSpaces->currentText(), spinBoxPort->value(), static_cast<quint64>(spinBoxStart->value()),
                     static_cast<unsigned>(spinBoxLength->value()), bytes);
    SaveSets();
}

// Events are dropped unless their space is selected, so they do not overwrite register bytes being
// edited. The tag replaces the space's description in the status line in hex: 31 shows as "tag:
// 1f".
void DeviceRegisters::on_cxp2Event(uchar tag, QByteArray bytes) {
    if (comboBoxSpaces->currentText() != QLatin1String(deviceRegistersEventsSpace)) return;
    m_hexEdit->setData(bytes);
    m_hexEdit->setAddressOffset(0);
    if (m_statusLabel) m_statusLabel->setText(QStringLiteral("tag: ") + QString::number(tag, 16));
}

// SavePreset stores no preset without a name, so the button is enabled only while there is one.
// This runs at each wake-up of the event loop and has to stay cheap.
void DeviceRegisters::awake() { toolButtonSavePreset->setEnabled(!comboBoxPresets->currentText().isEmpty()); }
