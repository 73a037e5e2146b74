// The grabber page: the register tool's transport (which grabber-library
// call and address each space and port reach, the refusals, exact byte
// counts), the advanced dialog reaching the library through the page on the
// demo grabber, feature edits with their "Save" marks, the failure report
// and revert, the PoCXP question, the temperature icon, the firmware notice,
// and the register presets file.
#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTextDocument>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraAdvanced.h"
#include "DeviceRegisters.h"
#include "DeviceRegistersPresets.h"
#include "GrabberModel.h"
#include "GrabberParametersForm.h"
#include "GrabberRegisterTransport.h"
#include "GuiTestSupport.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "QHexEdit.h"
#include "QLongLongSpinBox.h"
#include "QtProperty.h"
#include "QtVariantPropertyManager.h"
#include "VNFGLib.h"
#include "VORNParametersBaseForm.h"

namespace GrabberParametersForm_test {
namespace {

// Screenshots are kept as artefacts in the build folder.
QString ScreenshotPath(const char* name) {
    // The macro is a string literal that the compiler joins with the rest of the path. mkpath also
    // succeeds when the folder exists, so tests may call this repeatedly.
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    return shots + QLatin1Char('/') + QLatin1String(name);
}

using GuiTest::SystemMessages;
using GuiTest::WaitFor;

// ---- what reaches the library ----

struct LibraryCall {
    std::string call;
    uint64_t address = 0;
    uint32_t port = 0;  // the link or the BAR
    uint32_t size = 0;
    uint32_t value = 0;  // a port register write's value
    FGHANDLE handle = 0;
};
// Shared by the recording functions below, which are plain functions and have no object to write
// to. A RecordedCalls object empties it when it is created.
std::vector<LibraryCall> recordedCalls;

void Record(const char* call, FGHANDLE handle, uint64_t address, uint32_t port, uint32_t size, uint32_t value = 0) {
    // The braces follow the field order of LibraryCall, in which the handle comes last, not the
    // order of the parameters above. A field added in the middle of the struct would shift the
    // values.
    recordedCalls.push_back({call, address, port, size, value, handle});
}
// The size pointer works both ways: it brings the requested length and takes back the delivered
// one. The request is recorded before it is halved, so a read of 8 is listed with size 8 while 4
// bytes of 0xAB and a count of 4 come back.
FGSTATUS RecGrabberRead(FGHANDLE h, uint64_t a, void* b, uint32_t* s) {
    Record("GrabberReadReg", h, a, 0, *s);
    std::memset(b, 0xAB, *s / 2);  // delivers half: the rest stays zero
    *s /= 2;
    return FGSTATUS_OK;
}
// Leaves the count as it came, which tells the caller that the whole range was written.
FGSTATUS RecGrabberWrite(FGHANDLE h, uint64_t a, const void*, uint32_t* s) {
    Record("GrabberWriteReg", h, a, 0, *s);
    return FGSTATUS_OK;
}
// Neither fills the buffer nor changes the count, so tests of port reads can judge the call and
// the length but not the content.
FGSTATUS RecPortRead(FGHANDLE h, uint32_t p, uint64_t a, void*, uint32_t* s) {
    Record("ReadPortBlock", h, a, p, *s);
    return FGSTATUS_OK;
}
FGSTATUS RecPortWrite(FGHANDLE h, uint32_t p, uint64_t a, const void*, uint32_t* s) {
    Record("WritePortBlock", h, a, p, *s);
    return FGSTATUS_OK;
}
// A register write has no length of its own; 4 is recorded as its size so that it compares with
// the block calls, and the value is kept as well.
FGSTATUS RecPortReg(FGHANDLE h, uint32_t p, uint64_t a, uint32_t v) {
    Record("WritePortReg", h, a, p, 4, v);
    return FGSTATUS_OK;
}
FGSTATUS RecDirectRead(FGHANDLE h, uint64_t a, uint8_t*, uint32_t s) {
    Record("DirectHardwareRead", h, a, 0, s);
    return FGSTATUS_OK;
}
FGSTATUS RecDirectWrite(FGHANDLE h, uint64_t a, const uint8_t*, uint32_t s) {
    Record("DirectHardwareWrite", h, a, 0, s);
    return FGSTATUS_OK;
}
// The BAR number goes into the port field of the record, where the table test looks for it as
// portOrBar.
FGSTATUS RecBarRead(FGHANDLE h, uint32_t bar, uint64_t a, void*, uint32_t s) {
    Record("RegisterRead_block", h, a, bar, s);
    return FGSTATUS_OK;
}
FGSTATUS RecBarWrite(FGHANDLE h, uint32_t bar, uint64_t a, const void*, uint32_t s) {
    Record("RegisterWrite_block", h, a, bar, s);
    return FGSTATUS_OK;
}

// Records the library calls of the register transport while it lives.
class RecordedCalls {
public:
    RecordedCalls() {
        recordedCalls.clear();
        // The functions are assigned by position, so their order must match the fields of the call
        // table.
        grabberRegisterCalls() = {RecGrabberRead, RecGrabberWrite, RecPortRead,   RecPortWrite, RecPortReg,
                                  RecDirectRead,  RecDirectWrite,  RecBarRead,    RecBarWrite};
    }
    // Puts a default-constructed table back rather than the one found at creation. Two of these
    // objects must therefore not be nested: the end of the inner one would stop the recording of
    // the outer one.
    ~RecordedCalls() { grabberRegisterCalls() = GrabberRegisterLibraryCalls(); }
};

TEST(GrabberRegisterTransport, EachSpaceAndPortReachItsCallAndAddress) {
    struct Row {
        const char* space;
        int port;
        uint64_t start;
        unsigned length;
        bool write;
        const char* call;  // null: no call
        uint64_t address;
        uint32_t portOrBar;
        uint32_t size;
    };
    // For regular registers the port picks the upper address bits: 1 gives 0xC0000000, 2 gives
    // 0xA0000000 and 3 gives 0xE0000000, so start 0x10 on port 2 becomes 0xA0000010. Ports keeps
    // the address and passes the port on. In DirectHardware a negative port selects the direct
    // call, while 0 and above name the BAR.
    const Row rows[] = {
        {"Regular registers", 1, 0x10, 8, false, "GrabberReadReg", 0xC0000010, 0, 8},
        {"Regular registers", 2, 0x10, 8, false, "GrabberReadReg", 0xA0000010, 0, 8},
        {"Regular registers", 3, 0x10, 8, false, "GrabberReadReg", 0xE0000010, 0, 8},
        {"Regular registers", 1, 0x20000000, 4, false, "GrabberReadReg", 0xE0000000, 0, 4},  // OR, not replace
        {"Regular registers", 2, 0x10, 12, true, "GrabberWriteReg", 0xA0000010, 0, 12},
        {"Regular registers", 0, 0x10, 4, false, nullptr, 0, 0, 0},
        {"Regular registers", 4, 0x10, 4, true, nullptr, 0, 0, 0},
        {"Regular registers", -1, 0x10, 4, false, nullptr, 0, 0, 0},
        {"Regular registers", 2, 0x100000000ull, 4, false, nullptr, 0, 0, 0},  // beyond 32 bits: refused
        {"Ports", 3, 0x4008, 16, false, "ReadPortBlock", 0x4008, 3, 16},
        {"Ports", 1, 0x100000000ull, 4, false, "ReadPortBlock", 0x100000000ull, 1, 4},  // a 64-bit port address
        {"Ports", 3, 0x4008, 4, true, "WritePortReg", 0x4008, 3, 4},
        {"Ports", 3, 0x4008, 8, true, "WritePortBlock", 0x4008, 3, 8},
        {"DirectHardware", -1, 0x200, 6, false, "DirectHardwareRead", 0x200, 0, 6},
        {"DirectHardware", 0, 0x200, 6, false, "RegisterRead_block", 0x200, 0, 6},
        {"DirectHardware", 2, 0x5010, 4, true, "RegisterWrite_block", 0x5010, 2, 4},
        {"DirectHardware", -3, 0x5010, 4, true, "DirectHardwareWrite", 0x5010, 0, 4},
        {"regular registers", 2, 0x10, 4, false, nullptr, 0, 0, 0},  // names compare exactly
        {"CXP 2.0 Events", 0, 0, 4, true, nullptr, 0, 0, 0},
    };
    const FGHANDLE handle = 0x20000;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.space) + " port " + std::to_string(row.port) + (row.write ? " write" : " read"));
        // Created anew for each row, so the list holds the calls of this row alone.
        RecordedCalls calls;
        SystemMessages messages;
        if (row.write) {
            const unsigned written = GrabberRegisterWrite(handle, QString::fromLatin1(row.space), row.port, row.start,
                                                          row.length, QByteArray(static_cast<int>(row.length), '\1'));
            // A write to a space whose name is not known reports its full length although no
            // library call is made, while a refused port or address in the regular registers
            // reports 0.
            const bool unknownSpace = QString::fromLatin1(row.space) == QLatin1String("CXP 2.0 Events");
            EXPECT_EQ(written, row.call || unknownSpace ? row.length : 0u);
        } else {
            const QByteArray bytes =
                GrabberRegisterRead(handle, QString::fromLatin1(row.space), row.port, row.start, row.length);
            // A refused read gives a null array. An unknown space name, such as the one in lower
            // case, is not refused in this sense: it makes no call but still returns an array of
            // the requested length.
            const bool refused = !row.call && QString::fromLatin1(row.space) == QLatin1String("Regular registers");
            EXPECT_EQ(bytes.size(), refused ? 0 : static_cast<int>(row.length)) << "always the requested length";
            // Size 0 alone would not tell a null array from an empty one, and it is the null that
            // marks the refusal.
            if (refused) {
                EXPECT_TRUE(bytes.isNull());
            }
        }
        if (!row.call) {
            EXPECT_TRUE(recordedCalls.empty());
            continue;
        }
        // Exactly one call, so a range is neither split nor sent twice. The assertion also
        // protects the access to the first element.
        ASSERT_EQ(recordedCalls.size(), 1u);
        const LibraryCall& call = recordedCalls.front();
        EXPECT_EQ(call.call, row.call);
        EXPECT_EQ(call.address, row.address);
        EXPECT_EQ(call.port, row.portOrBar);
        EXPECT_EQ(call.size, row.size);
        EXPECT_EQ(call.handle, handle);
    }
}

TEST(GrabberRegisterTransport, RefusalsSayWhyAndReadsKeepTheirLength) {
    RecordedCalls calls;
    SystemMessages messages;
    {
        // The grabber page's tools log through the page's logger.
        GuiTest::LoggerTexts records("GrabberParametersForm");
        // Port 5 lies outside 1 to 3. The text must reach the page's log records here and, as
        // counted after the block, the system messages once.
        EXPECT_TRUE(GrabberRegisterRead(1, QStringLiteral("Regular registers"), 5, 0x10, 4).isNull());
        EXPECT_TRUE(records.contains("Port must be 1 (FG_REG_ADDR_TYPE_VIRTUAL_REGS_SPACE)"));
    }
    EXPECT_EQ(messages.count("Port must be 1 (FG_REG_ADDR_TYPE_VIRTUAL_REGS_SPACE)"), 1);
    EXPECT_EQ(GrabberRegisterWrite(1, QStringLiteral("Regular registers"), 2, 0x100000000ull, 4, QByteArray(4, 0)),
              0u);
    EXPECT_EQ(messages.count("beyond the 32-bit register space"), 1);

    // A write never reads beyond its data: fewer bytes than the range are refused.
    EXPECT_EQ(GrabberRegisterWrite(1, QStringLiteral("Ports"), 0, 0x10, 8, QByteArray(7, 0)), 0u);
    EXPECT_EQ(messages.count("The data holds 7 bytes for a range of 8: nothing was written"), 1);
    // Covers all three refusals so far: bad port, address beyond 32 bits, and too little data.
    // None of them may reach the library.
    EXPECT_TRUE(recordedCalls.empty());
    // More data than the range: exactly the range's bytes go.
    EXPECT_EQ(GrabberRegisterWrite(1, QStringLiteral("Regular registers"), 2, 0x10, 4, QByteArray(64, 0)), 4u);
    ASSERT_EQ(recordedCalls.size(), 1u);
    EXPECT_EQ(recordedCalls[0].size, 4u);

    // A read the library delivers only partly still shows the whole range, the rest zero.
    recordedCalls.clear();
    // The recording read delivers 4 of the 8 bytes. The result must keep 8 bytes, with zeros where
    // nothing arrived.
    const QByteArray bytes = GrabberRegisterRead(1, QStringLiteral("Regular registers"), 1, 0, 8);
    EXPECT_EQ(bytes, QByteArray(4, '\xAB') + QByteArray(4, '\0'));

    // A 4-byte port write sends the bytes as one register value in memory order.
    recordedCalls.clear();
    const uint32_t value = 0x11223344;
    // The bytes are taken straight from the variable's memory, so the expected value holds in
    // either byte order; a little-endian machine sends 44 33 22 11.
    GrabberRegisterWrite(1, QStringLiteral("Ports"), 1, 0x8, 4,
                         QByteArray(reinterpret_cast<const char*>(&value), sizeof(value)));
    ASSERT_EQ(recordedCalls.size(), 1u);
    EXPECT_EQ(recordedCalls[0].value, value);
}

// ---- the page on the demo grabber ----

class GrabberPage : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        // The page hides its "Advanced" button when this setting is off, and most register tool
        // tests start with a click on it.
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), true);
        ASSERT_TRUE(m_dir.isValid());
        m_previousFolder = QDir::currentPath();
        // The presets functions take no path and use the current folder. Moving into the temporary
        // folder keeps each test on its own presets file, so the old folder must be noted first.
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_grabber = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        ASSERT_TRUE(m_grabber->Open(QString()));
        m_project = std::make_unique<ProjectModel>(QString());
        // The project gets a plain pointer to the grabber, which the fixture goes on owning; the
        // grabber therefore has to outlive the project.
        m_project->SetGrabberModel(m_grabber.get());
    }
    void TearDown() override {
        // Users go before what they use: the page first, then the project, then the grabber. The
        // page also writes the presets file as it goes, so the current folder may be changed back
        // only afterwards.
        m_page.reset();
        m_project.reset();
        m_grabber.reset();
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), false);
        QDir::setCurrent(m_previousFolder);
    }
    GrabberParametersForm& Page() {
        // Builds the page as a user would first see it. A second call replaces the page, which
        // makes references, properties and dialogs from the earlier one invalid.
        m_page = std::make_unique<GrabberParametersForm>();
        m_page->SetProjectModel(m_project.get());
        m_page->RefreshFromModels();
        return *m_page;
    }
    // Finds a feature's row by its name, or gives null. It needs a page from Page(), and the
    // result is good only until the page rebuilds its tree.
    QtVariantProperty* Property(const char* name) {
        for (QtProperty* property : m_page->parametersForm()->propertyManager()->properties())
            if (property->propertyName() == QLatin1String(name))
                return m_page->parametersForm()->propertyManager()->variantProperty(property);
        return nullptr;
    }
    CameraAdvanced* OpenAdvanced() {
        QTest::mouseClick(m_page->advancedButton(), Qt::LeftButton);
        // The dialog is a child of the page. With several open, findChild may return an earlier
        // one, so a test that opens them in turn has to delete each before the next.
        auto* dialog = m_page->findChild<CameraAdvanced*>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    QString PresetsFile() const { return m_dir.filePath(QString::fromLatin1(kDeviceRegistersPresetsFile)); }

    QTemporaryDir m_dir;
    QString m_previousFolder;
    std::unique_ptr<GrabberModel> m_grabber;
    std::unique_ptr<ProjectModel> m_project;
    std::unique_ptr<GrabberParametersForm> m_page;
};

TEST_F(GrabberPage, RegisterToolOnRegularRegistersPort2ReachesTheLibraryWithTheHardwareSpaceBits) {
    GrabberParametersForm& page = Page();
    CameraAdvanced* dialog = OpenAdvanced();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Working with GRABBER hardware");
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    DeviceRegisters* tool = dialog->deviceRegisters();
    auto* spaces = tool->findChild<QComboBox*>(QStringLiteral("comboBoxSpaces"));
    ASSERT_NE(spaces, nullptr);
    // The order of the spaces matters, since the test goes on to select one by its index.
    ASSERT_EQ(spaces->count(), 3);
    EXPECT_EQ(spaces->itemText(0).toStdString(), "Regular registers");
    EXPECT_EQ(spaces->itemText(1).toStdString(), "Ports");
    EXPECT_EQ(spaces->itemText(2).toStdString(), "DirectHardware");
    spaces->setCurrentIndex(0);
    tool->findChild<QSpinBox*>(QStringLiteral("spinBoxPort"))->setValue(2);
    tool->findChild<QLongLongSpinBox*>(QStringLiteral("spinBoxStart"))->setValue(0x10);
    tool->findChild<QLongLongSpinBox*>(QStringLiteral("spinBoxLength"))->setValue(4);
    {
        // Switched on just before the click, so the list holds only what the tool's buttons cause.
        RecordedCalls calls;
        QTest::mouseClick(tool->findChild<QPushButton*>(QStringLiteral("pushButtonRead")), Qt::LeftButton);
        ASSERT_EQ(recordedCalls.size(), 1u);
        EXPECT_EQ(recordedCalls[0].call, "GrabberReadReg");
        EXPECT_EQ(recordedCalls[0].address, 0xA0000010u);
        EXPECT_EQ(recordedCalls[0].size, 4u);
        EXPECT_EQ(recordedCalls[0].handle, m_grabber->GetHandle());
        // The read delivered only 2 of the 4 bytes, yet the write must send 4: the tool keeps the
        // length of the range, not that of the delivery.
        QTest::mouseClick(tool->findChild<QPushButton*>(QStringLiteral("pushButtonWrite")), Qt::LeftButton);
        ASSERT_EQ(recordedCalls.size(), 2u);
        EXPECT_EQ(recordedCalls[1].call, "GrabberWriteReg");
        EXPECT_EQ(recordedCalls[1].address, 0xA0000010u);
        EXPECT_EQ(recordedCalls[1].size, 4u) << "exactly the range's bytes";
    }
    // A second click opens a second dialog beside the first.
    QTest::mouseClick(page.advancedButton(), Qt::LeftButton);
    // Both dialogs stay children of the page; the click neither reuses nor closes the first one.
    EXPECT_EQ(page.findChildren<CameraAdvanced*>().size(), 2);
}

TEST_F(GrabberPage, RegularRegistersReadTheGrabbersVirtualRegistersThroughTheLibrary) {
    GrabberParametersForm& page = Page();
    // "PoCXPAutoActive" is bit 2 of the virtual register at 0x202C (port 1).
    for (const bool on : {true, false}) {
        // Set through the feature and read back through the register tool, so two separate ways
        // into the library have to agree on the same bit.
        ASSERT_TRUE(m_grabber->SetParameter(1, QStringLiteral("PoCXPAutoActive"), QVariant(on), false, -1));
        CameraAdvanced* dialog = OpenAdvanced();
        ASSERT_NE(dialog, nullptr);
        dialog->deviceRegisters()->LoadPreset(DeviceRegisters::Preset{QStringLiteral("Regular registers"), 1, 0x202C, 4});
        QTest::mouseClick(dialog->deviceRegisters()->findChild<QPushButton*>(QStringLiteral("pushButtonRead")),
                          Qt::LeftButton);
        // Starts with all bits set, so neither of the expected words, 4 and 0, can be a leftover.
        uint32_t word = 0xFFFFFFFF;
        const QByteArray bytes = dialog->deviceRegisters()->hexEdit()->data();
        ASSERT_EQ(bytes.size(), 4);
        std::memcpy(&word, bytes.constData(), 4);
        // Bit 2 alone has the value 1 << 2 = 4; the rest of the word must be zero in both states.
        EXPECT_EQ(word, on ? 4u : 0u);
        // Without this the next round's findChild could return this dialog, which still shows the
        // word of the first round.
        delete dialog;
    }
    (void)page;
}

TEST_F(GrabberPage, AnAcceptedEditIsMarkedForTheProjectAndARefusedOneRevertsWithTheReason) {
    GrabberParametersForm& page = Page();
    QtVariantProperty* selector = Property("ManualCameraChannelSelector");
    ASSERT_NE(selector, nullptr);
    SystemMessages messages;
    // Setting the property acts like an edit by the user: the page writes the value to the device
    // and, when it is accepted, ticks "Save".
    selector->setValue(5);
    EXPECT_EQ(m_grabber->GetParameter(QStringLiteral("ManualCameraChannelSelector"), 1, -1).toLongLong(), 5);
    EXPECT_TRUE(selector->isPersistent());
    EXPECT_FALSE(messages.text().contains("FAILED"));

    // The device's range (0 to 7) is narrower than the editor now allows.
    selector->setAttribute(QStringLiteral("maximum"), 100);
    selector->setValue(12);
    // The message carries the refused value, 12, and also the value still in force, 5, which the
    // form then shows again.
    EXPECT_EQ(messages.count("Setting value of parameter ManualCameraChannelSelector to 12 FAILED, reason: "), 1);
    EXPECT_EQ(messages.count(", actual value: 5"), 1);
    EXPECT_EQ(selector->value().toLongLong(), 5) << "the form shows the device's value again";
    EXPECT_EQ(m_grabber->GetParameter(QStringLiteral("ManualCameraChannelSelector"), 1, -1).toLongLong(), 5);

    // Hands the ticked features to the grabber as the set of names to keep; an edit alone only
    // sets the tick.
    ASSERT_TRUE(page.ApplyToProject());
    const QSet<QString>* kept = m_grabber->GetParameterHistorySet(1, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, QSet<QString>{QStringLiteral("ManualCameraChannelSelector")});
    // The second apply must replace the kept set rather than add to it, or a feature could not be
    // taken out of the project again.
    selector->setPersistent(false);
    page.ApplyToProject();
    EXPECT_TRUE(m_grabber->GetParameterHistorySet(1, 0)->isEmpty()) << "no ticks: an empty set";
}

// The messages pane shows HTML: a refused value is shown as it was typed,
// markup characters and all.
TEST_F(GrabberPage, ARefusedValueIsShownInTheMessagesAsItWasTyped) {
    Page();
    QtVariantProperty* userId = Property("DeviceUserID");
    ASSERT_NE(userId, nullptr);
    const QString before = userId->value().toString();
    SystemMessages messages;
    userId->setValue(QStringLiteral("<board> & far too long"));  // more than the 16 characters of the field
    QTextDocument shown;
    // Shows the message as the pane does and compares the visible text. If the value went in
    // unescaped, <board> would be read as a tag and vanish from the plain text.
    shown.setHtml(messages.text());
    const QString text = shown.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Setting value of parameter DeviceUserID to <board> & far too long FAILED, reason: ")))
        << text.toStdString();
    EXPECT_EQ(userId->value().toString(), before);
}

TEST_F(GrabberPage, AnEnumerationEditSendsTheEntrysValueAndAnIndexBeyondTheListSendsZero) {
    GrabberParametersForm& page = Page();
    // Entries "Channel0" = 1, "Channels0_1" = 3, "Channels0_3" = 15.
    QtVariantProperty* duplication = Property("StreamDuplicationChannel0");
    ASSERT_NE(duplication, nullptr);
    EXPECT_EQ(duplication->attributeValue("enumNames").toStringList().join(',').toStdString(),
              "Channel0,Channels0_1,Channels0_3")
        << "the entries by their names";
    SystemMessages messages;
    // Index 1 is the entry "Channels0_1", so the device receives 3. The form goes on holding the
    // index and the device the value, which is why the two checks expect different numbers.
    duplication->setValue(1);
    EXPECT_EQ(m_grabber->GetParameter(QStringLiteral("StreamDuplicationChannel0"), 1, -1).toLongLong(), 3);
    EXPECT_EQ(duplication->value().toInt(), 1) << "the form keeps the entry's index";
    EXPECT_TRUE(duplication->isPersistent());

    // An index the list does not have sends 0, which names no entry: refused and put back.
    page.on_propertyValueChanged(duplication, QVariant(7));
    // The message names what was sent, 0, not the index 7 that led to it. The device keeps its 3
    // and the form its index 1.
    EXPECT_EQ(messages.count("Setting value of parameter StreamDuplicationChannel0 to 0 FAILED"), 1);
    EXPECT_EQ(m_grabber->GetParameter(QStringLiteral("StreamDuplicationChannel0"), 1, -1).toLongLong(), 3);
    EXPECT_EQ(duplication->value().toInt(), 1);
}

TEST_F(GrabberPage, SwitchingAutomaticPoCXPOffAsksFirst) {
    // Must be on before the page is built, because the form takes its first values from the
    // device.
    ASSERT_TRUE(m_grabber->SetParameter(1, QStringLiteral("PoCXPAutoActive"), QVariant(true), false, -1));
    GrabberParametersForm& page = Page();
    QtVariantProperty* automatic = Property("PoCXPAutoActive");
    ASSERT_NE(automatic, nullptr);
    ASSERT_TRUE(automatic->value().toBool());
    int questions = 0;
    bool answer = false;
    // Replaces the question box with an answer from the test. The function refers to local
    // variables, so it has to be replaced again before the test ends.
    GrabberParametersForm::confirmPoCXPDeactivation = [&](QWidget* parent) {
        EXPECT_EQ(parent, &page);
        ++questions;
        return answer;
    };
    SystemMessages messages;
    automatic->setValue(false);
    EXPECT_EQ(questions, 1);
    // A "No" has to undo the edit in the form as well as spare the device, and it does not count
    // as a failed write.
    EXPECT_TRUE(automatic->value().toBool()) << "No leaves the box ticked";
    EXPECT_TRUE(m_grabber->GetParameter(QStringLiteral("PoCXPAutoActive"), 1, -1).toBool());
    EXPECT_FALSE(messages.text().contains("FAILED"));

    answer = true;
    automatic->setValue(false);
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(m_grabber->GetParameter(QStringLiteral("PoCXPAutoActive"), 1, -1).toBool());
    automatic->setValue(true);
    EXPECT_EQ(questions, 2) << "switching it on asks nothing";
    EXPECT_TRUE(m_grabber->GetParameter(QStringLiteral("PoCXPAutoActive"), 1, -1).toBool());
    // The new function holds no reference to this test's variables, and it makes any later test
    // fail that raises the question unexpectedly. The checks since the first replacement are all
    // EXPECT, so a failing one does not skip this line.
    GrabberParametersForm::confirmPoCXPDeactivation = [](QWidget*) {
        ADD_FAILURE() << "unexpected PoCXP question";
        return false;
    };
}

TEST_F(GrabberPage, TemperatureEventsSetThePageIcon) {
    GrabberParametersForm& page = Page();
    // Copies of an icon share its cache key, so equal keys mean the same icon without comparing
    // pixels.
    const auto iconKey = [&] { return page.windowIcon().cacheKey(); };
    // Laid out as the library fills it.
    const auto raise = [&](uint32_t state) {
        _VNDEVICE_EVENT event{};
        event.eventId = VNDEVICE_EVENT_TEMPERATURE;
        event.temperature.level = state;
        // The event comes in on a thread of its own, as from the library. After the join the
        // callback has returned, but the icon changes later in the GUI thread, so the checks have
        // to wait for it.
        std::thread library([&] { GrabberModel::DeviceEventEntry(m_grabber.get(), &event); });
        library.join();
    };
    EXPECT_EQ(iconKey(), page.stateIcon(0).cacheKey());
    SystemMessages messages;
    raise(1);
    EXPECT_TRUE(WaitFor([&] { return iconKey() == page.stateIcon(1).cacheKey(); }));
    EXPECT_TRUE(WaitFor([&] { return messages.text().contains("reached high temperature"); }))
        << "the grabber model reads the same state";
    raise(3);
    // Events are handled in order, so once the icon of state 2 shows, the unknown state 3 before
    // it has been dealt with too.
    raise(2);
    EXPECT_TRUE(WaitFor([&] { return iconKey() == page.stateIcon(2).cacheKey(); })) << "state 3 changed nothing";
    raise(0);
    EXPECT_TRUE(WaitFor([&] { return iconKey() == page.stateIcon(0).cacheKey(); }));
    page.DetachModels();
    raise(1);
    // Runs what is already queued, so an icon change still posted by the detached page would show
    // in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(iconKey(), page.stateIcon(0).cacheKey()) << "a detached page hears no events";
}

// Counts its calls; a call after its erase is a fault.
class CountingListener : public GrabberDeviceEventListenner {
public:
    virtual ~CountingListener() = default;
    void DeviceEventCallback(const _VNDEVICE_EVENT*) override {
        // Tests the flag before counting, so a call that arrives after the removal is noted as
        // late. The fields are atomic because the library thread and the test use them at the same
        // time.
        if (erased.load()) lateCalls.fetch_add(1);
        calls.fetch_add(1);
    }
    std::atomic<bool> erased{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
};

TEST_F(GrabberPage, AnErasedDeviceEventListenerIsNeverCalledAgain) {
    std::atomic<bool> stop{false};
    // Raises events without a pause, so that additions and removals meet a callback in progress as
    // often as possible.
    std::thread library([&] {
        _VNDEVICE_EVENT event{};
        event.eventId = 5;  // reaches the listeners only
        while (!stop.load()) GrabberModel::DeviceEventEntry(m_grabber.get(), &event);
    });
    for (int round = 0; round < 200; ++round) {
        // Lives for one round on the stack. A call after the removal could reach an object that is
        // gone, which is why the removal has to be final.
        CountingListener listener;
        m_grabber->AddDeviceEventListenner(&listener);
        while (listener.calls.load() == 0) std::this_thread::yield();
        // Must not return while the other thread is still inside this listener: the flag is set
        // right afterwards, and a call still on its way would count as late.
        m_grabber->RemoveDeviceEventListenner(&listener);
        listener.erased.store(true);
        // Gives the library thread a chance to make a late call before the count is checked.
        std::this_thread::yield();
        ASSERT_EQ(listener.lateCalls.load(), 0) << round;
    }
    stop.store(true);
    library.join();
}

TEST_F(GrabberPage, ARequiredFirmwareUpdateIsAskedForAtEveryRefresh) {
    GrabberParametersForm& page = Page();
    // Created after Page(), whose own refresh may already have asked; only the next refresh is
    // counted.
    QSignalSpy asked(m_grabber.get(), &GrabberModel::firmwareUpdateReuired);
    const QString status = m_grabber->GetParameter(QStringLiteral("DeviceFirmwareStatus"), 1, -1).toString();
    page.RefreshFromModels();
    // The simulated board's status decides which case applies: one request if it contains
    // "required", otherwise none.
    EXPECT_EQ(asked.count(), status.contains(QLatin1String("required")) ? 1 : 0);
}

TEST_F(GrabberPage, PresetsAreReadAtBuildAndWrittenWhenThePageGoes) {
    {
        // The block closes the file before the page is built, since the page reads its presets at
        // that moment.
        QFile file(PresetsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"first": {"space": "Ports", "port": 1, "start": 16, "bytes": 8}})");
    }
    GrabberParametersForm& page = Page();
    ASSERT_TRUE(page.presets().contains(QStringLiteral("first")));
    CameraAdvanced* dialog = OpenAdvanced();
    ASSERT_NE(dialog, nullptr);
    DeviceRegisters* tool = dialog->deviceRegisters();
    tool->LoadPreset(DeviceRegisters::Preset{QStringLiteral("Regular registers"), 2, 0x10, 4});
    auto* names = tool->findChild<QComboBox*>(QStringLiteral("comboBoxPresets"));
    // The literal is split before the C because C is a hexadecimal digit and would otherwise be
    // taken into the escape \xB0. The name also checks that text beyond ASCII survives saving and
    // loading.
    names->setEditText(QString::fromUtf8("Temperatur \xC2\xB0" "C"));
    QJsonObject scratch;
    // The object handed in is not looked at again. What counts is that the new preset reaches the
    // page's own collection, which is written when the page is destroyed.
    tool->SavePreset(scratch);
    m_page.reset();

    QFile file(PresetsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.keys().size(), 2);
    const QJsonObject added = saved.value(QString::fromUtf8("Temperatur \xC2\xB0" "C")).toObject();
    EXPECT_EQ(added.value(QStringLiteral("space")).toString().toStdString(), "Regular registers");
    EXPECT_EQ(added.value(QStringLiteral("port")).toInt(), 2);
    // Start 0x10 is stored as the plain number 16.
    EXPECT_EQ(added.value(QStringLiteral("start")).toInt(), 16);
    EXPECT_EQ(added.value(QStringLiteral("bytes")).toInt(), 4);
    EXPECT_EQ(saved.value(QStringLiteral("first")).toObject().value(QStringLiteral("bytes")).toInt(), 8);
}

TEST_F(GrabberPage, PresetsFileThatIsNoObjectLoadsAsNoPresetsAndIsReplacedWhole) {
    // Valid JSON that is no object, text that is no JSON, and an empty file: each has to load as
    // an empty collection.
    const struct {
        const char* content;
    } files[] = {{"[1, 2]"}, {"not json"}, {""}};
    for (const auto& row : files) {
        {
            QFile file(PresetsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(row.content);
        }
        EXPECT_TRUE(LoadDeviceRegistersPresets().isEmpty()) << row.content;
    }
    QFile::remove(PresetsFile());
    EXPECT_TRUE(LoadDeviceRegistersPresets().isEmpty()) << "no file";
    // Building and destroying a page is enough to write the file, even without a preset in it.
    Page();
    m_page.reset();
    EXPECT_TRUE(QFile::exists(PresetsFile())) << "written also when nothing changed";
}

// No presets file yet (a first run in this folder) is no error; a presets
// file that cannot be read (here a FIFO) is one, with its reason.
TEST_F(GrabberPage, OnlyAPresetsFileThatCannotBeReadIsAnError) {
    QFile::remove(PresetsFile());
    {
        // A recorder for the missing file alone; it ends with the block, so the count for the FIFO
        // starts afresh.
        GuiTest::ErrorRecords errors;
        EXPECT_TRUE(LoadDeviceRegistersPresets().isEmpty());
        EXPECT_TRUE(errors.records().empty()) << errors.records().front();
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(PresetsFile()).constData(), 0600), 0);
    GuiTest::ErrorRecords errors;
    EXPECT_TRUE(LoadDeviceRegistersPresets().isEmpty());
    // Exactly one record: the reason is reported once, not again at each step of the loading.
    EXPECT_EQ(errors.containing("it is not a regular file").size(), 1u);
    {
        // Through the grabber page's logger.
        GuiTest::LoggerTexts pageRecords("GrabberParametersForm");
        EXPECT_TRUE(LoadDeviceRegistersPresets().isEmpty());
        EXPECT_TRUE(pageRecords.contains("it is not a regular file"));
    }
    QFile::remove(PresetsFile());
}

TEST_F(GrabberPage, PresetsNeverGoThroughASymbolicLink) {
    const QString target = m_dir.filePath(QStringLiteral("elsewhere.json"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The presets name now leads to a file outside the page's business. Saving has to fail and
    // leave both the link and the target's content as they are.
    ASSERT_TRUE(QFile::link(target, PresetsFile()));
    QJsonObject presets;
    presets.insert(QStringLiteral("one"), QJsonObject{{QStringLiteral("space"), QStringLiteral("Ports")}});
    EXPECT_FALSE(SaveDeviceRegistersPresets(presets));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(PresetsFile()).isSymLink());
    // Removes the link itself, not the file it points to. With the name free, the same presets are
    // saved and read back unchanged.
    QFile::remove(PresetsFile());
    EXPECT_TRUE(SaveDeviceRegistersPresets(presets));
    EXPECT_EQ(LoadDeviceRegistersPresets(), presets);
}

TEST_F(GrabberPage, APresetsFifoIsRefusedWithoutBlockingAndReplacedOnSave) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(PresetsFile()).constData(), 0600), 0);
    // No writer has the FIFO open, so an ordinary blocking open for reading would hang the test
    // here.
    EXPECT_TRUE(LoadDeviceRegistersPresets().isEmpty());
    EXPECT_EQ(QFileInfo(PresetsFile()).isFile(), false) << "left as it was";
    QJsonObject presets;
    presets.insert(QStringLiteral("one"), QJsonObject{{QStringLiteral("space"), QStringLiteral("Ports")}});
    // Unlike a symbolic link, a FIFO does not stop the save: a regular file takes over its name.
    // Writing into the FIFO instead would wait for a reader.
    EXPECT_TRUE(SaveDeviceRegistersPresets(presets)) << "the saved file takes the name's place";
    EXPECT_TRUE(QFileInfo(PresetsFile()).isFile());
    EXPECT_EQ(LoadDeviceRegistersPresets(), presets);
}

TEST_F(GrabberPage, AdvancedButtonFollowsItsSettingAndThePageIsScreenshot) {
    GrabberParametersForm& page = Page();
    // isHidden tells whether the button itself was hidden, so the check works although the page
    // has not been shown yet; isVisible would be false in either case.
    EXPECT_FALSE(page.advancedButton()->isHidden());
    EXPECT_EQ(page.windowIcon().cacheKey(), page.stateIcon(0).cacheKey());
    page.resize(640, 520);
    page.show();
    ASSERT_TRUE(WaitFor([&] { return page.isVisible(); }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(page.grab().save(ScreenshotPath("grabber-page.png")));
    page.hide();
    // Changed before the second page is built: the new page must start with its button hidden.
    SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), false);
    GrabberParametersForm hidden;
    EXPECT_TRUE(hidden.advancedButton()->isHidden());
}

TEST_F(GrabberPage, TheLevelSliderFollowsTheVisibilitiesControlSetting) {
    const QString key = QStringLiteral("GUI.ParameterBrowsers.EnableVisibilitiesControl");
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        SaveSetting<bool>(SettingAlpha, key, on);
        // A fresh page for each value of the setting, since the slider is expected to exist or not
        // from the start.
        GrabberParametersForm& page = Page();
        auto* slider = page.parametersForm()->findChild<QSlider*>();
        EXPECT_EQ(slider != nullptr, on);
        if (!slider) continue;
        // A maximum of 2 fits the three levels Beginner, Expert and Guru when counted from 0.
        EXPECT_EQ(slider->maximum(), 2);
        QStringList levels;
        for (QLabel* label : page.parametersForm()->findChildren<QLabel*>())
            if (QStringList{"Beginner", "Expert", "Guru"}.contains(label->text())) levels += label->text();
        // findChildren gives no order this test should depend on, so the names are sorted before
        // the comparison.
        levels.sort();
        EXPECT_EQ(levels.join(',').toStdString(), "Beginner,Expert,Guru");
    }
    // Settings outlast a test, so the switch goes back to off for the following ones.
    SaveSetting<bool>(SettingAlpha, key, false);
}

TEST_F(GrabberPage, AProjectDeletedWithoutClosingItsGrabberLeavesNoListenerBehind) {
    // The grabber stays open and still has its listeners. Had the project not taken itself off the
    // list, the next report would go to a deleted object.
    m_project.reset();
    // Every feature reaches the grabber's parameter listeners: none of them is the deleted project.
    EXPECT_EQ(m_grabber->GetParameterDefinitions(), FGSTATUS_OK);
}

// The tab of a project window whose page has the object name; -1 when none.
int TabOf(ProjectWindow& window, const char* name) {
    // Looks for the object name rather than the visible title. The index is valid only until tabs
    // are added, removed or moved.
    for (int i = 0; i < window.count(); ++i)
        if (window.widget(i)->objectName() == QLatin1String(name)) return i;
    return -1;
}

// The grabber features kept in a saved project, by name.
QStringList SavedGrabberFeatures(const QString& project) {
    QFile file(project);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // A key that is missing on the way gives an empty object or array rather than an error, so a
    // project without grabber features yields an empty list.
    const QJsonArray grabber =
        QJsonDocument::fromJson(file.readAll()).object()["Parameters"].toObject()["Grabber"].toArray();
    QStringList kept;
    // Each array element is an object whose keys are the feature names; the saved values are not
    // looked at.
    for (const QJsonValue& element : grabber) kept += element.toObject().keys();
    return kept;
}

TEST_F(GrabberPage, AKeptFeatureStaysKeptThroughRefreshesOfThePages) {
    // Every refresh of the window's pages rebuilds the page's tree; the
    // "Save" box ticked by an edit must survive it, before and after the
    // project was first saved.
    m_project.reset();
    const auto previousQuestion = ProjectWindow::saveQuestion;
    const auto previousDialog = ProjectWindow::saveFileDialog;
    const QString saveAs = m_dir.filePath(QStringLiteral("kept.fgprj"));
    // The window asks whether to save as it closes. Answering in code keeps the test from waiting
    // for a user.
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Discard); };
    // Captures the path by copy, so the function does not depend on the local variable. It stands
    // in for the file dialog of the first save.
    ProjectWindow::saveFileDialog = [saveAs](QWidget*, bool) { return saveAs; };
    // Declared outside the block because the window receives its address and must not outlive it.
    int tabKind = 0;
    {
        auto* project = new ProjectModel(QString());
        project->SetGrabberModel(m_grabber.get());
        ProjectWindow window(project, nullptr, &tabKind);
        auto* page = qobject_cast<GrabberParametersForm*>(window.grabberPage);
        ASSERT_NE(page, nullptr);
        // Looks the property up afresh on each call: a refresh rebuilds the tree, and a pointer
        // kept from before would refer to a deleted property.
        auto selector = [&] {
            QtVariantPropertyManager* manager = page->parametersForm()->propertyManager();
            QtProperty* property = manager->getProperty(QStringLiteral("ManualCameraChannelSelector"));
            return property ? manager->variantProperty(property) : nullptr;
        };
        ASSERT_NE(selector(), nullptr);
        // The tick must be absent at first, or its presence later would not show that the edit set
        // it.
        ASSERT_FALSE(selector()->isPersistent());
        selector()->setValue(5);
        ASSERT_TRUE(selector()->isPersistent());
        // The first round refreshes the pages before the project has a file and then saves it; the
        // second refreshes after that save. Both the tick and the name in the file are checked
        // each time.
        for (const char* round : {"refreshed before any save", "refreshed after a save"}) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(window.RefreshPages());
            ASSERT_NE(selector(), nullptr);
            EXPECT_TRUE(selector()->isPersistent());
            ASSERT_EQ(window.Save().toStdString(), saveAs.toStdString());
            const QStringList kept = SavedGrabberFeatures(saveAs);
            EXPECT_TRUE(kept.contains(QStringLiteral("ManualCameraChannelSelector"))) << kept.join(',').toStdString();
        }
    }
    ProjectWindow::saveQuestion = previousQuestion;
    ProjectWindow::saveFileDialog = previousDialog;
}

TEST_F(GrabberPage, TheProjectWindowBuildsTheGrabberAndVideoSourceTabsByRoleModeAndSettings) {
    // The fixture's project goes first, so that the grabber belongs to one project at a time,
    // namely the one given to the window.
    m_project.reset();
    const auto previousQuestion = ProjectWindow::saveQuestion;
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Discard); };
    int tabKind = 0;
    {
        auto* project = new ProjectModel(QString());
        project->SetGrabberModel(m_grabber.get());
        ProjectWindow window(project, nullptr, &tabKind);
        const int grabberTab = TabOf(window, "tabGrabberParameters");
        ASSERT_GE(grabberTab, 0);
        EXPECT_EQ(window.tabText(grabberTab).toStdString(), "Frame Grabber");
        EXPECT_EQ(window.grabberPage, window.widget(grabberTab));
        EXPECT_LT(TabOf(window, "tabVideoSource"), 0) << "a grabber has no video source";
        EXPECT_EQ(window.videoSourcePage, nullptr);

        // The page's temperature icon reaches its tab.
        auto* page = qobject_cast<GrabberParametersForm*>(window.grabberPage);
        ASSERT_NE(page, nullptr);
        // Calls the slot directly, without a temperature event; the check is about the way from
        // the page to the icon of its tab.
        page->on_SetIcon(2);
        EXPECT_EQ(window.tabIcon(grabberTab).cacheKey(), page->stateIcon(2).cacheKey());
    }
    // Open returns true for a grabber that is already open, so this holds whether or not the
    // window's end closed the device.
    ASSERT_TRUE(m_grabber->Open(QString()));
    // Set before the window is built, because the tabs are chosen during its construction.
    SaveSetting<bool>(SettingAlpha, QStringLiteral("GUI.AlwaysShowVideoSourceTab"), true);
    {
        auto* project = new ProjectModel(QString());
        project->SetGrabberModel(m_grabber.get());
        ProjectWindow window(project, nullptr, &tabKind);
        const int videoTab = TabOf(window, "tabVideoSource");
        ASSERT_GE(videoTab, 0);
        EXPECT_EQ(window.tabText(videoTab).toStdString(), "Video source");
        EXPECT_EQ(window.videoSourcePage, window.widget(videoTab));
        // The video source tab has to come after the grabber tab, not merely exist.
        EXPECT_GT(videoTab, TabOf(window, "tabGrabberParameters"));
    }
    SaveSetting<bool>(SettingAlpha, QStringLiteral("GUI.AlwaysShowVideoSourceTab"), false);

    // Service control: the grabber page alone.
    m_grabber = std::make_unique<GrabberModel>(0xFACE0200u, 0, true);
    // The model for service control is a new object and has to be opened like the first one before
    // a window can use it.
    ASSERT_TRUE(m_grabber->Open(QString()));
    {
        auto* project = new ProjectModel(QString());
        project->SetGrabberModel(m_grabber.get());
        ProjectWindow window(project, nullptr, &tabKind);
        // Counts the tabs first, so that an extra page fails the test and the access to index 0 is
        // valid.
        ASSERT_EQ(window.count(), 1);
        EXPECT_EQ(window.widget(0)->objectName().toStdString(), "tabGrabberParameters");
        EXPECT_EQ(window.tabText(0).toStdString(), "Frame Grabber");
    }
    ProjectWindow::saveQuestion = previousQuestion;
}

}  // namespace
}  // namespace GrabberParametersForm_test
