// The register tool and the advanced device dialog against an in-memory
// transport: the range coupling and the hex view's length, the last set
// restored by a new dialog, presets by values and names, refused ranges, and
// CoaXPress 2.0 events.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <limits>
#include <map>
#include <vector>

#include "AddressRangesForm.h"
#include "CameraAdvanced.h"
#include "DeviceRegisters.h"
#include "I2CForm.h"
#include "PublishedSettings.h"
#include "QHexEdit.h"
#include "QLongLongSpinBox.h"

namespace RegisterTool_test {

// Registers of each space in memory; every access is recorded.
class MemoryRegisters : public DeviceRegisters::DataTransport {
public:
    virtual ~MemoryRegisters() = default;
    // Indexing the map creates missing bytes as zero, so registers that were not written read as
    // 0. The access is recorded first, with the arguments exactly as the tool passed them.
    QByteArray Read(const QString& space, int port, quint64 address, unsigned length) override {
        reads.push_back({space, port, address, length});
        QByteArray bytes;
        for (unsigned i = 0; i < length; ++i) bytes.append(static_cast<char>(memory[space][address + i]));
        return bytes;
    }
    // The requested length is recorded, while the bytes stored follow the size of the data, so a
    // test can compare the two.
    void Write(const QString& space, int port, quint64 address, unsigned length, const QByteArray& data) override {
        writes.push_back({space, port, address, length});
        for (int i = 0; i < data.size(); ++i) memory[space][address + i] = static_cast<uint8_t>(data[i]);
    }
    struct Access {
        QString space;
        int port;
        quint64 address;
        unsigned length;
    };
    // Kept in call order. An empty list is how the tests show that the tool refused a range before
    // reaching the transport.
    std::vector<Access> reads, writes;
    // Keyed by space and then by address. The port is recorded with each access but is not part of
    // the key, so two ports of a space share their bytes.
    std::map<QString, std::map<quint64, uint8_t>> memory;
};

// Each pair is a space's name, as shown in the combo box, and its description, which the status
// text shows once the space is selected.
const QList<QPair<QString, QString>> kSpaces{{"Regular registers", "BAR 0"},
                                             {"Ports", "Camera ports"},
                                             {"CXP 2.0 Events", "Events of the camera"}};

struct Tool {
    // The transport is set before the spaces. It may stay null for tests that do not touch a
    // device.
    explicit Tool(MemoryRegisters* transport = nullptr) {
        dialog.deviceRegisters()->transport = transport;
        dialog.deviceRegisters()->SetSpaces(kSpaces);
    }
    DeviceRegisters* tool() { return dialog.deviceRegisters(); }
    template <class T>
    T* child(const char* name) {
        // Controls are looked up by object name, so renaming one in the form breaks these tests at
        // run time and not when compiling. The name is printed to show which lookup failed.
        T* found = tool()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    CameraAdvanced dialog{QStringLiteral("Advanced: camera 0")};
};

TEST(RegisterTool, FreshToolAndRangeCoupling) {
    PublishedSettings::cleared();
    Tool t;
    EXPECT_EQ(t.dialog.windowTitle(), "Advanced: camera 0");
    EXPECT_EQ(t.dialog.tabWidget()->tabText(0), "Registers");
    EXPECT_EQ(t.dialog.tabWidget()->tabText(2), "I2C");
    EXPECT_EQ(t.child<QComboBox>("comboBoxSpaces")->currentText(), "Regular registers");
    EXPECT_EQ(t.child<QSpinBox>("spinBoxPort")->value(), -1);
    // The end is inclusive: start 0 and length 4 give 0 + 4 - 1 = 3.
    EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxEnd")->value(), 3);
    EXPECT_EQ(t.tool()->hexEdit()->data(), QByteArray(4, '\0'));
    EXPECT_EQ(t.tool()->statusText(), "BAR 0");

    // A port is chosen first so that the change of space has something to reset: the port goes
    // back to -1.
    t.child<QSpinBox>("spinBoxPort")->setValue(3);
    t.child<QComboBox>("comboBoxSpaces")->setCurrentIndex(1);
    EXPECT_EQ(t.child<QSpinBox>("spinBoxPort")->value(), -1);
    EXPECT_EQ(t.tool()->statusText(), "Camera ports");

    auto* length = t.child<QLongLongSpinBox>("spinBoxLength");
    auto* start = t.child<QLongLongSpinBox>("spinBoxStart");
    t.tool()->hexEdit()->setData(QByteArray("\x01\x02\x03\x04", 4));
    // Growing the range from 4 to 6 keeps the bytes typed so far and adds zeros; shrinking it to 2
    // cuts the tail.
    length->setValue(6);
    EXPECT_EQ(t.tool()->hexEdit()->data(), QByteArray("\x01\x02\x03\x04\0\0", 6));
    length->setValue(2);
    EXPECT_EQ(t.tool()->hexEdit()->data(), QByteArray("\x01\x02", 2));
    // With start 0 an empty range would need the end at -1. The end is held at 0 instead, which
    // turns the length back into 1.
    length->setValue(0);
    EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxEnd")->value(), 0);
    EXPECT_EQ(length->value(), 1);
    // From 0x10 the same request works: the end becomes 0x10 + 0 - 1 = 0xF, the range is empty and
    // so is the hex view.
    start->setValue(0x10);
    length->setValue(0);
    EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxEnd")->value(), 0xF);
    EXPECT_TRUE(t.tool()->hexEdit()->data().isEmpty());
}

TEST(RegisterTool, LastSetRestoredByANewDialog) {
    PublishedSettings::cleared();
    MemoryRegisters device;
    for (int i = 0; i < 16; ++i) device.memory["Ports"][0x1000 + i] = static_cast<uint8_t>(0xA0 + i);
    {
        Tool t(&device);
        // The space has to be chosen before the port, because changing the space resets the port
        // to -1.
        t.child<QComboBox>("comboBoxSpaces")->setCurrentText(QStringLiteral("Ports"));
        t.child<QSpinBox>("spinBoxPort")->setValue(2);
        t.child<QLongLongSpinBox>("spinBoxStart")->setValue(0x1000);
        t.child<QLongLongSpinBox>("spinBoxLength")->setValue(16);
        QTest::mouseClick(t.child<QPushButton>("pushButtonRead"), Qt::LeftButton);
        ASSERT_EQ(device.reads.size(), 1u);
        EXPECT_EQ(device.reads[0].address, 0x1000u);
        EXPECT_EQ(device.reads[0].length, 16u);
        // The last of the 16 bytes is 0xA0 + 15 = 0xAF. The cast is needed because QByteArray
        // holds char, which may be signed.
        EXPECT_EQ(t.tool()->hexEdit()->data().at(15), static_cast<char>(0xAF));
        EXPECT_EQ(t.tool()->hexEdit()->addressOffset(), 0x1000);
    }
    // Each set is stored as one compact JSON text with its keys in alphabetical order and decimal
    // numbers: 4096 is the start 0x1000.
    EXPECT_EQ(PublishedSettings::instance().internal.value("_conf/AdvancedGui.DeviceRegisters.sets").toStringList(),
              QStringList{"{\"bytes\":16,\"port\":2,\"space\":\"Ports\",\"start\":4096}"});
    // This dialog has no transport, so what it shows can come from the settings alone. The range
    // returns, with its end at 0x1000 + 16 - 1 = 0x100F, but the bytes read do not: the view holds
    // 16 zeros.
    Tool again;
    EXPECT_EQ(again.child<QComboBox>("comboBoxSpaces")->currentText(), "Ports");
    EXPECT_EQ(again.child<QSpinBox>("spinBoxPort")->value(), 2);
    EXPECT_EQ(again.child<QLongLongSpinBox>("spinBoxEnd")->value(), 0x100F);
    EXPECT_EQ(again.tool()->hexEdit()->data(), QByteArray(16, '\0'));
}

TEST(RegisterTool, PresetsByValuesAndNames) {
    PublishedSettings::cleared();
    // The tool works on this object through a pointer and changes it when saving. It is declared
    // before the tool so that it outlives it.
    QJsonObject presets{{"b-name", QJsonObject{{"space", "Ports"}, {"port", 1}, {"start", 16}, {"bytes", 8}}},
                        {"a-name", QJsonObject{{"space", "Ports"}, {"port", 1}, {"start", 16}, {"bytes", 8}}},
                        {"other", QJsonObject{{"space", "Regular registers"}, {"port", -1}, {"start", 0}, {"bytes", 4}}}};
    Tool t;
    t.tool()->SetPresets(&presets);
    auto* line = t.child<QComboBox>("comboBoxPresets");
    // The values of a fresh tool, port -1, start 0 and 4 bytes of the first space, equal those of
    // this preset, so its name is shown.
    EXPECT_EQ(line->currentText(), "other");
    // Two names carry the same values, and the line shows a name found from the values, not the
    // key that was loaded.
    t.tool()->LoadPresetByKey(QStringLiteral("a-name"));
    EXPECT_EQ(line->currentText(), "b-name");  // the alphabetically last name of those values

    // Saving the values under a new name drops the old name.
    line->setEditText(QStringLiteral("renamed"));
    QJsonObject scratch;
    // The checks look at the object given to SetPresets, since that is where the change has to
    // arrive.
    t.tool()->SavePreset(scratch);
    EXPECT_FALSE(presets.contains("b-name"));
    EXPECT_TRUE(presets.contains("renamed"));
    EXPECT_EQ(line->findText("b-name"), -1);
    // Saving an existing name with new values keeps one entry for it.
    t.child<QLongLongSpinBox>("spinBoxLength")->setValue(12);
    line->setEditText(QStringLiteral("renamed"));
    t.tool()->SavePreset(scratch);
    int entries = 0;
    // Counted by hand because findText() stops at the first match and would not reveal a second
    // entry.
    for (int i = 0; i < line->count(); ++i) entries += line->itemText(i) == "renamed";
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(presets.value("renamed").toObject().value("bytes").toInt(), 12);
    // An empty preset line disables the save button at the next wake-up.
    line->setEditText(QString());
    t.tool()->awake();
    EXPECT_FALSE(t.child<QToolButton>("toolButtonSavePreset")->isEnabled());
}

TEST(RegisterTool, RefusedRangesAndEvents) {
    PublishedSettings::cleared();
    MemoryRegisters device;
    Tool t(&device);
    // Ranges that start, or end, beyond the 32-bit register space.
    const struct {
        qint64 start, length;
    } beyond[] = {{0x100000000LL, 4}, {0xFFFFFFF0LL, 0x20}, {0xFFFFFFFFLL, 2}};
    // The first range starts one past 0xFFFFFFFF. The second starts inside, but its last byte is
    // 0xFFFFFFF0 + 0x20 - 1 = 0x10000000F. The third ends at 0x100000000, one byte too far.
    for (const auto& range : beyond) {
        t.child<QLongLongSpinBox>("spinBoxStart")->setValue(range.start);
        t.child<QLongLongSpinBox>("spinBoxLength")->setValue(range.length);
        QTest::mouseClick(t.child<QPushButton>("pushButtonRead"), Qt::LeftButton);
        QTest::mouseClick(t.child<QPushButton>("pushButtonWrite"), Qt::LeftButton);
        EXPECT_TRUE(device.reads.empty()) << std::hex << range.start;
        EXPECT_TRUE(device.writes.empty()) << std::hex << range.start;
    }
    // The last byte of the space can be read.
    t.child<QLongLongSpinBox>("spinBoxStart")->setValue(0xFFFFFFFCLL);
    // 0xFFFFFFFC + 4 - 1 = 0xFFFFFFFF, the highest address allowed. Together with the ranges above
    // this pins the limit from both sides.
    t.child<QLongLongSpinBox>("spinBoxLength")->setValue(4);
    QTest::mouseClick(t.child<QPushButton>("pushButtonRead"), Qt::LeftButton);
    ASSERT_EQ(device.reads.size(), 1u);
    EXPECT_EQ(device.reads[0].address, 0xFFFFFFFCull);
    EXPECT_EQ(device.reads[0].length, 4u);
    // The length is still 4 from the read above, so the range is now 0x20 to 0x23.
    t.child<QLongLongSpinBox>("spinBoxStart")->setValue(0x20);
    t.tool()->hexEdit()->setData(QByteArray(3, '\x11'));  // one byte short of the range
    QTest::mouseClick(t.child<QPushButton>("pushButtonWrite"), Qt::LeftButton);
    EXPECT_TRUE(device.writes.empty());
    t.tool()->hexEdit()->setData(QByteArray(4, '\x11'));
    QTest::mouseClick(t.child<QPushButton>("pushButtonWrite"), Qt::LeftButton);
    ASSERT_EQ(device.writes.size(), 1u);
    // The last byte of the range, 0x20 + 3, shows that all four were written.
    EXPECT_EQ(device.memory["Regular registers"][0x23], 0x11);

    t.tool()->on_cxp2Event(0x1F, QByteArray("\x05\x06", 2));  // another space: dropped
    EXPECT_NE(t.tool()->statusText(), "tag: 1f");
    // Events are shown while this space is selected. The status then gives the tag in hexadecimal,
    // and the address offset returns to 0 from the register start used before.
    t.child<QComboBox>("comboBoxSpaces")->setCurrentText(QStringLiteral("CXP 2.0 Events"));
    t.tool()->on_cxp2Event(0x1F, QByteArray("\x05\x06", 2));
    EXPECT_EQ(t.tool()->statusText(), "tag: 1f");
    EXPECT_EQ(t.tool()->hexEdit()->data(), QByteArray("\x05\x06", 2));
    EXPECT_EQ(t.tool()->hexEdit()->addressOffset(), 0);
}

TEST(RegisterTool, PresetsAndSetsKeepWideStartsAndLengths) {
    PublishedSettings::cleared();
    // The start needs 33 bits: squeezed through a 32-bit integer, 0x123456789 would come back as
    // 0x23456789.
    const qint64 wideStart = 0x123456789LL, longest = DeviceRegisters::kMaxLength;
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above the wide
    // start. 1e30 does not fit a qint64, and converting it directly is undefined in C++, so it has
    // to be limited before the conversion.
    QJsonObject presets{
        {"wide", QJsonObject{{"space", "Ports"}, {"port", 0}, {"start", double(wideStart)}, {"bytes", double(longest)}}},
        {"huge", QJsonObject{{"space", "Ports"}, {"port", 0}, {"start", 1e30}, {"bytes", 1e30}}},
        {"negative", QJsonObject{{"space", "Ports"}, {"port", 0}, {"start", -1e30}, {"bytes", -5}}}};
    {
        Tool t;
        t.tool()->SetPresets(&presets);
        t.tool()->LoadPresetByKey(QStringLiteral("wide"));
        EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxStart")->value(), wideStart);
        EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxLength")->value(), longest);
        EXPECT_EQ(t.tool()->hexEdit()->data().size(), longest);
        EXPECT_EQ(t.child<QComboBox>("comboBoxPresets")->currentText(), "wide");

        // Numbers beyond the controls' ranges are held at their ends.
        t.tool()->LoadPresetByKey(QStringLiteral("huge"));
        EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxStart")->value(), std::numeric_limits<qint64>::max());
        EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxLength")->value(), longest);
        t.tool()->LoadPresetByKey(QStringLiteral("negative"));
        EXPECT_EQ(t.child<QLongLongSpinBox>("spinBoxStart")->value(), 0);

        // Saved under a new name and as the last set: start and length whole.
        t.tool()->LoadPresetByKey(QStringLiteral("wide"));
        // The length is changed to tell this set from the preset just loaded.
        t.child<QLongLongSpinBox>("spinBoxLength")->setValue(0x10);
        t.child<QComboBox>("comboBoxPresets")->setEditText(QStringLiteral("wide again"));
        // SavePreset is not called here, yet the new name is expected among the presets below:
        // saving the sets also saves the preset being edited.
        t.tool()->SaveSets();
    }
    EXPECT_EQ(DeviceRegisters::PresetFromJson(presets.value("wide again").toObject()).start, wideStart);
    Tool again;
    EXPECT_EQ(again.child<QLongLongSpinBox>("spinBoxStart")->value(), wideStart);
    // 0x123456789 + 0x10 - 1 = 0x123456798, which shows that both the start and the shortened
    // length were restored.
    EXPECT_EQ(again.child<QLongLongSpinBox>("spinBoxEnd")->value(), wideStart + 0xF);
}

TEST(RegisterTool, SetsKeepTextAsUtf8) {
    PublishedSettings::cleared();
    MemoryRegisters device;
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // without the break, the C would be read as part of \xb5.
    const QString space = QString::fromUtf8("R\xc3\xa9" "gistres \xc2\xb5" "C");
    {
        CameraAdvanced dialog(QStringLiteral("Advanced"));
        dialog.deviceRegisters()->transport = &device;
        // The space is second in the list, so finding it selected later cannot be confused with
        // the first entry being current by default.
        dialog.deviceRegisters()->SetSpaces({{QStringLiteral("Regular registers"), QString()}, {space, QString()}});
        dialog.deviceRegisters()->findChild<QComboBox*>(QStringLiteral("comboBoxSpaces"))->setCurrentText(space);
        dialog.deviceRegisters()->findChild<QPushButton*>(QStringLiteral("pushButtonRead"))->click();
    }
    CameraAdvanced again(QStringLiteral("Advanced"));
    again.deviceRegisters()->SetSpaces({{QStringLiteral("Regular registers"), QString()}, {space, QString()}});
    EXPECT_EQ(again.deviceRegisters()->findChild<QComboBox*>(QStringLiteral("comboBoxSpaces"))->currentText(), space);
}

}  // namespace RegisterTool_test
