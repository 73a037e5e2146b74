// The project window's cameras page and camera parameters pages on the demo
// grabber's built-in cameras (no frames needed): the description texts, the
// camera list, edits that reach the camera, tick "Save" and land in the saved
// project, refused writes that show the library's reason and put the row
// back from the camera that was written, the code sample of each property
// type, and a screenshot of a page filtered by "gain".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QParallelAnimationGroup>
#include <QToolButton>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>
#include <thread>

#include "CameraAdvanced.h"
#include "CameraModel.h"
#include "CameraParametersForm.h"
#include "CollapsibleSection.h"
#include "CamerasStack.h"
#include "GrabberModel.h"
#include "GuiSettings.h"
#include "GuiTestSupport.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "QtBrowserItem.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantPropertyManager.h"
#include "Ui_CameraParametersForm.h"
#include "VNFGLib.h"
#include "VNFGLibParameters.h"
#include "VNTestPlantedName.h"
#include "VORNParametersBaseForm.h"
#include "VideoSourceForm.h"

namespace CameraPages_test {
namespace {

using GuiTest::SystemMessages;
using GuiTest::WaitFor;

// The two masks keep the low four bits of width and subtype, so a width of 0x13 would arrive as 3,
// while type is merely narrowed to eight bits. The empty braces zero whatever other members the
// structure has, so equal arguments give equal records.
_VIDEO_PIXELIF Pixel(unsigned width, unsigned subtype, unsigned type) {
    _VIDEO_PIXELIF p{};
    p.data_width = width & 0xF;
    p.data_subtype = subtype & 0xF;
    p.data_type = static_cast<uint8_t>(type);
    return p;
}

TEST(CamerasStackTexts, DescribeDepthTypeAndSubtypeOfEveryPixelInterface) {
    struct Case {
        _VIDEO_PIXELIF pixel;
        const char* format;
    };
    // Read the first argument as the depth code and the last as the pixel type. Codes 1 to 5 give
    // 8, 10, 12, 14 and 16 bits, 0 gives a question mark and 6 gives no depth text. The meaning of
    // the subtype depends on the type: 4 names a Bayer order for type 3 but nothing for type 2,
    // and for types 6 to 8 the values 1, 2 and 3 stand for 411, 422 and 444.
    const Case cases[] = {
        {Pixel(3, 1, 3), "12 bits, Bayer (G, R / B, G)"},
        {Pixel(1, 4, 3), "8 bits, Bayer (B, G / G, R)"},
        {Pixel(1, 0, 1), "8 bits, Mono"},
        {Pixel(5, 0, 1), "16 bits, Mono"},
        {Pixel(2, 2, 2), "10 bits, Planar (G, U, Cb)"},
        {Pixel(2, 4, 2), "10 bits, Planar"},  // no fourth plane
        {Pixel(4, 0, 4), "14 bits, RGB"},
        {Pixel(1, 0, 5), "8 bits, RGBa"},
        {Pixel(1, 2, 6), "8 bits, YUV_422"},
        {Pixel(1, 1, 7), "8 bits, YCbCr601_411"},
        {Pixel(1, 3, 8), "8 bits, YCbCr709_444"},
        {Pixel(0, 0, 0), "? bits, "},
        {Pixel(6, 1, 9), ", "},  // unknown depth and type add nothing
        {Pixel(1, 5, 3), "8 bits, Bayer"},
    };
    // Everything but the pixel record is the same in each pass, so a mismatch points at the format
    // line. The trace names the expected format, because the failing line number alone would not
    // tell the table rows apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CamerasStack::Description d;
        d.vendor = QStringLiteral("VORN");
        d.model = QStringLiteral("M1");
        d.userId = QStringLiteral("left");
        d.width = 4096;
        d.height = 3072;
        d.pixelInterface = c.pixel;
        d.hostLinks = QStringLiteral("3");
        EXPECT_EQ(CamerasStack::DescriptionText(d).toStdString(),
                  std::string("Vendor:\tVORN\nModel:\tM1\nUserID:\tleft\nResolution:\t4096x3072\nFormat:\t") +
                      c.format + "\nHost links:\t3");
    }
    // The empty text is not the filled one with blanks: it has no UserID line and no host links
    // line. Code that looks for those labels must cope with their absence.
    EXPECT_EQ(CamerasStack::EmptyDescriptionText().toStdString(), "Vendor:\t\nModel:\t\nResolution:\t\nFormat:\t");
}

// The demo camera's description with an analog-control category added: a
// float, an enumeration, an integer whose maximum is a register, a boolean
// and a register, all in the camera memory of the link.
QString WriteGainCameraXml(const QString& folder) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
    // returning void. After a failed open the function therefore runs on and still returns a path,
    // and the test is marked as failed.
    QFile source(QStringLiteral(VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml"));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(source.readAll());
    // Template of a four-byte, big-endian, unsigned register; %1 takes its name and %2 its
    // address. NoCache makes the description's reader fetch the value from the camera each time,
    // so a value written past the node is seen by the next read.
    const QString reg = QStringLiteral(
        "<IntReg Name=\"%1\"><Address>%2</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
        "<Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n");
    // The features are shaped for the tests below. GainAuto's entries have the values 0, 1 and 7,
    // so an entry's index and its value differ for the third one. GainRaw takes its maximum from a
    // register, so a test can move the limit at run time. ExposureTime is a four-byte float while
    // GainReg has eight bytes. The address ranges must stay apart: GainRawMax fills 0x7040 to
    // 0x7047 and VersionUsed begins right after it at 0x7048. GainRawMax gets eight bytes because
    // one test stores 1 << 40 in it.
    const QString added =
        QStringLiteral(
            "<Category Name=\"AnalogControl\" NameSpace=\"Standard\"><ToolTip>Gain of the sensor</ToolTip>"
            "<pFeature>GainSelector</pFeature><pFeature>Gain</pFeature><pFeature>GainAuto</pFeature>"
            "<pFeature>GainRaw</pFeature><pFeature>ReverseX</pFeature><pFeature>UserData</pFeature>"
            "<pFeature>PoCXPAutoActive</pFeature><pFeature>VideoSourceFileCount</pFeature>"
            "<pFeature>VideoSourcePatternValue1</pFeature><pFeature>VersionUsed</pFeature>"
            "<pFeature>ExposureTime</pFeature></Category>\n"
            "<FloatReg Name=\"ExposureTime\"><Address>0x7050</Address><Length>4</Length><AccessMode>RW</AccessMode>"
            "<pPort>Device</pPort><Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess></FloatReg>\n"
            "<Boolean Name=\"PoCXPAutoActive\"><pValue>PoCXPAutoActiveReg</pValue><OnValue>1</OnValue>"
            "<OffValue>0</OffValue></Boolean>\n"
            "<Integer Name=\"VideoSourceFileCount\"><pValue>FileCountReg</pValue><Min>1</Min><Max>64</Max></Integer>\n"
            "<Integer Name=\"VideoSourcePatternValue1\"><pValue>PatternValueReg</pValue><Min>0</Min><Max>65535</Max>"
            "</Integer>\n"
            "<Enumeration Name=\"GainSelector\"><EnumEntry Name=\"All\"><Value>0</Value></EnumEntry>"
            "<EnumEntry Name=\"Red\"><Value>1</Value></EnumEntry><pValue>GainSelectorReg</pValue></Enumeration>\n"
            "<Float Name=\"Gain\"><ToolTip>Amplification of the sensor signal</ToolTip><pValue>GainReg</pValue>"
            "<Min>0</Min><Max>24</Max></Float>\n"
            "<FloatReg Name=\"GainReg\"><Address>0x7008</Address><Length>8</Length><AccessMode>RW</AccessMode>"
            "<pPort>Device</pPort><Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess></FloatReg>\n"
            "<Enumeration Name=\"GainAuto\"><EnumEntry Name=\"Off\"><Value>0</Value></EnumEntry>"
            "<EnumEntry Name=\"Once\"><Value>1</Value></EnumEntry><EnumEntry Name=\"Continuous\"><Value>7</Value>"
            "</EnumEntry><pValue>GainAutoReg</pValue></Enumeration>\n"
            "<Integer Name=\"GainRaw\"><pValue>GainRawReg</pValue><Min>0</Min><pMax>GainRawMax</pMax><Inc>1</Inc>"
            "</Integer>\n"
            "<Boolean Name=\"ReverseX\"><pValue>ReverseXReg</pValue><OnValue>1</OnValue><OffValue>0</OffValue>"
            "</Boolean>\n"
            "<Register Name=\"UserData\"><Address>0x7020</Address><Length>8</Length><AccessMode>RW</AccessMode>"
            "<pPort>Device</pPort><Cachable>NoCache</Cachable></Register>\n") +
        reg.arg(QStringLiteral("GainSelectorReg"), QStringLiteral("0x7000")) +
        reg.arg(QStringLiteral("GainAutoReg"), QStringLiteral("0x7010")) +
        reg.arg(QStringLiteral("GainRawReg"), QStringLiteral("0x7014")) +
        QString(reg).replace(QStringLiteral("<Length>4</Length>"), QStringLiteral("<Length>8</Length>"))
            .arg(QStringLiteral("GainRawMax"), QStringLiteral("0x7040")) +
        reg.arg(QStringLiteral("ReverseXReg"), QStringLiteral("0x701C")) +
        reg.arg(QStringLiteral("PoCXPAutoActiveReg"), QStringLiteral("0x7030")) +
        reg.arg(QStringLiteral("FileCountReg"), QStringLiteral("0x7034")) +
        reg.arg(QStringLiteral("PatternValueReg"), QStringLiteral("0x7038")) +
        reg.arg(QStringLiteral("VersionUsed"), QStringLiteral("0x7048"));
    // A category is reached through the categories that list it, so AnalogControl has to be named
    // beside DeviceControl or its features would not hang in the tree. QString::replace does
    // nothing when the text is not found; the demo description must keep this exact spelling.
    xml.replace(QStringLiteral("<pFeature>DeviceControl</pFeature>"),
                QStringLiteral("<pFeature>DeviceControl</pFeature>\n    <pFeature>AnalogControl</pFeature>"));
    // The new nodes go in right before the closing tag, which keeps them inside the root element
    // and the document well formed.
    xml.replace(QStringLiteral("</RegisterDescription>"), added + QStringLiteral("</RegisterDescription>"));
    const QString path = folder + QStringLiteral("/GainCamera.xml");
    QFile target(path);
    EXPECT_TRUE(target.open(QIODevice::WriteOnly));
    // The file is flushed and closed when target goes out of scope, so the XML is complete on disk
    // once the function has returned, not before.
    target.write(xml.toUtf8());
    return path;
}

// A project window over the demo grabber whose two cameras are open with
// the gain description: camera 1 first, so camera 0 is the last opened.
class DemoCameraPages : public ::testing::Test {
protected:
    // A failed ASSERT leaves this function at that point. GoogleTest then skips the test body but
    // still runs TearDown, which therefore has to work with a window or grabber that was not
    // created; resetting a null unique_ptr does nothing.
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_grabber = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        ASSERT_TRUE(m_grabber->Open(QString()));
        bool retain = false;
        ASSERT_EQ(m_grabber->CamerasScan(retain, false), 2);
        m_xml = WriteGainCameraXml(m_dir.path());
        // The two cameras get different values so that a test can tell which one a page reached:
        // GainRaw is 10 + 0 = 10 on camera 0 and 10 + 1 = 11 on camera 1, and the user IDs are
        // "zero" and "one". GainRawMax is written before GainRaw because it is the maximum of that
        // feature, and 10 or 11 must already lie within it.
        for (int index : {1, 0}) {
            ASSERT_TRUE(m_grabber->OpenCamera(index, m_xml, {}));
            const CAMHANDLE camera = m_grabber->GetCameraHandle(index);
            ASSERT_EQ(VNFG_SetCameraValueInt(camera, "GainRawMax", 100), FGSTATUS_OK);
            ASSERT_EQ(VNFG_SetCameraValueInt(camera, "GainRaw", 10 + index), FGSTATUS_OK);
            ASSERT_EQ(VNFG_SetCameraValueString(camera, "DeviceUserID", index ? "one" : "zero"), FGSTATUS_OK);
            // The register behind VideoSourceFileCount is set directly to 1, the feature's
            // declared minimum, so that the feature starts with a value in its range of 1 to 64.
            ASSERT_EQ(VNFG_SetCameraValueInt(camera, "FileCountReg", 1), FGSTATUS_OK);
            ASSERT_EQ(VNFG_SetCameraValueBool(camera, "PoCXPAutoActive", true), FGSTATUS_OK);
        }
        // These hooks stand in for modal dialogs, which would block a test that runs without a
        // user. The lambda reads m_saveAs when it is called, so a test sets that member just
        // before Save. It also captures the fixture, which is why TearDown has to replace it.
        ProjectWindow::saveFileDialog = [this](QWidget*, bool) { return m_saveAs; };
        ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Discard); };
        // A question that a test did not expect counts as a failure, and the answer false means
        // no. Tests that do expect the question install their own hook after SetUp.
        CameraParametersForm::confirmPoCXPDeactivation = [](QWidget*) {
            ADD_FAILURE() << "unexpected PoCXP question";
            return false;
        };
        CameraParametersForm::saveXmlDialog = [](QWidget*, const QString&, bool) {
            ADD_FAILURE() << "unexpected save dialog";
            return QString();
        };
        // The project gets the grabber before the window is built, because the window makes its
        // camera pages from the project it is handed.
        m_project = new ProjectModel(QString());
        ASSERT_TRUE(m_project->SetGrabberModel(m_grabber.get()));
        m_window = std::make_unique<ProjectWindow>(m_project, nullptr, &m_tabKind);
        m_window->resize(520, 640);
    }
    // The window goes first, since its pages work on the cameras that the grabber model holds. The
    // hooks are replaced after that, so a save question raised while the window closes still gets
    // Discard. They are static and outlive the fixture; the replacements capture nothing and give
    // neutral answers, namely an empty path, Cancel or false.
    void TearDown() override {
        m_window.reset();
        m_grabber.reset();
        ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
        ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Cancel); };
        CameraParametersForm::confirmPoCXPDeactivation = [](QWidget*) { return false; };
        CameraParametersForm::saveXmlDialog = [](QWidget*, const QString&, bool) { return QString(); };
    }

    CamerasStack* Stack() { return qobject_cast<CamerasStack*>(m_window->camerasPage); }
    // The index is the camera slot, since the stack holds one page per slot. The cast gives null
    // when there is no page of this type at the index, and most callers use the result without a
    // check.
    CameraParametersForm* Page(int index) {
        return qobject_cast<CameraParametersForm*>(Stack()->stackedWidget()->widget(index));
    }
    // Looks the row up in the parameter form's manager, so the page must have such a form. The
    // legacy browser pages have none and use Own instead. Call this again after a close, open or
    // refresh and do not keep the pointer, because the rows are rebuilt then.
    QtVariantProperty* Property(int page, const char* name) {
        QtVariantPropertyManager* manager = Page(page)->parameterForm()->propertyManager();
        QtProperty* property = manager->getProperty(QString::fromLatin1(name));
        return property ? manager->variantProperty(property) : nullptr;
    }
    // Reads through the grabber model and not from the page's row, so a comparison of the two
    // shows whether an edit really arrived at the camera.
    QVariant CameraValue(int index, const char* name) {
        return m_grabber->GetParameter(QString::fromLatin1(name), kCameraParameter, index);
    }

    // Members are destroyed in reverse order of declaration. The window is declared last, after
    // the grabber and after m_tabKind, whose address it was given, so both outlive it. The folder
    // comes first and is removed last, after everything that may use the XML file in it.
    QTemporaryDir m_dir;
    QString m_xml;
    QString m_saveAs;
    int m_tabKind = 0;
    std::unique_ptr<GrabberModel> m_grabber;
    ProjectModel* m_project = nullptr;
    std::unique_ptr<ProjectWindow> m_window;
};

TEST_F(DemoCameraPages, TheCamerasTabListsTheSlotsAndDescribesTheSelectedCamera) {
    ASSERT_NE(Stack(), nullptr);
    const int tab = m_window->indexOf(Stack());
    EXPECT_EQ(m_window->tabText(tab).toStdString(), m_grabber->GetMaxCameras() < 2 ? "Camera" : "Cameras");
    EXPECT_EQ(Stack()->objectName().toStdString(), "tabCamerasStack");
    ASSERT_EQ(Stack()->stackedWidget()->count(), int(m_grabber->GetMaxCameras()));
    EXPECT_EQ(Page(1)->objectName().toStdString(), "stackPageCameraParameters1");

    QComboBox* combo = Stack()->cameraSelectorCombo();
    ASSERT_EQ(combo->count(), 16);
    // Each camera is listed by its user ID (its model without one), in the
    // same words before and after it is described.
    EXPECT_EQ(combo->itemText(0).toStdString(), "CAMERA 0: zero");
    EXPECT_TRUE(combo->itemText(1).startsWith("CAMERA 1: ")) << "named before it was ever described";
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(combo->itemText(i).toStdString(), "CAMERA " + std::to_string(i) + ": not detected");
    // No camera has been chosen by the test so far, so the text must describe slot 0, whose user
    // ID was set to "zero" in SetUp.
    const QString text = Stack()->textEditCameraInfo()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vendor:\t"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nUserID:\tzero\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nFormat:\t8 bits, Mono\n"))) << text.toStdString();
    // The tooltip names what a click would do, not the present state: "Close" tells that the
    // camera is open. After the click further down the same button reads "Open".
    EXPECT_EQ(Stack()->cameraOpenCloseButton()->toolTip().toStdString(), "Close selected camera");

    // A width change of the selected camera is described; a gain change is not.
    SystemMessages messages;
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Width", QVariant(320), false, 0));
    // The refill can come through the event queue, so the text is polled and not compared right
    // after the write.
    ASSERT_TRUE(WaitFor([&] { return Stack()->textEditCameraInfo()->toPlainText().contains("Resolution:\t320x"); }));

    // Selecting camera 1 shows its page and follows into the project.
    combo->setCurrentIndex(1);
    EXPECT_EQ(Stack()->stackedWidget()->currentIndex(), 1);
    // The selection is tied in both directions. Here the list moves the project's camera, and the
    // call of SetSelectedCamera below moves the list back to slot 0.
    EXPECT_EQ(m_project->selectedCamera, 1);
    EXPECT_TRUE(Stack()->textEditCameraInfo()->toPlainText().contains(QStringLiteral("\nUserID:\tone\n")));
    EXPECT_EQ(combo->itemText(1).toStdString(), "CAMERA 1: one");
    EXPECT_EQ(combo->itemText(0).toStdString(), "CAMERA 0: zero");
    m_project->SetSelectedCamera(0);
    EXPECT_EQ(combo->currentIndex(), 0);

    // Closing from the button, then opening again.
    Stack()->cameraOpenCloseButton()->click();
    ASSERT_TRUE(WaitFor([&] { return Stack()->cameraOpenCloseButton()->toolTip() == "Open selected camera"; }));
    EXPECT_FALSE(m_grabber->GetCamera(0)->IsOpen());
}

// Runs the events posted so far and those they post in turn (a report handed
// over from a library thread, then the project's follow-up of it).
void RunPostedEvents() {
    // Four rounds let an event post another one, up to a short chain, without waiting for time to
    // pass. This suits the checks that nothing moves, where there is no condition for WaitFor to
    // wait on.
    for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
}

// The library moves "CameraSelector" whenever it reaches one camera's copy of
// a per-camera grabber feature: from the GUI thread (a page's refresh) or from
// its own threads (the monitor and stream threads). After a refresh the list
// stays on its first entry through both; only a camera chosen by name moves it.
TEST_F(DemoCameraPages, AfterARefreshTheFirstCameraStaysSelectedUntilACameraIsChosen) {
    QComboBox* combo = Stack()->cameraSelectorCombo();
    const CAMHANDLE second = m_grabber->GetCameraHandle(1);
    const struct {
        const char* reader;
        bool ownThread;
    } cases[] = {{"the GUI thread", false}, {"a library thread", true}};
    for (const auto& c : cases) {
        // Starting from camera 1 makes the refresh do something visible: the assertion that index
        // 0 is current would hold trivially if the list already stood there.
        combo->setCurrentIndex(1);
        bool retain = true;
        ASSERT_EQ(m_grabber->CamerasScan(retain, false), 2);
        ASSERT_TRUE(m_window->RefreshPages());
        RunPostedEvents();
        ASSERT_EQ(combo->currentIndex(), 0) << c.reader;
        ASSERT_EQ(m_project->selectedCamera, 0) << c.reader;
        QVariant links;
        if (c.ownThread) {
            // The thread is joined at once, so nothing runs in parallel with the GUI thread; what
            // changes is the thread the report comes from. The join also makes the captured result
            // ready to read, and whatever was posted to the GUI thread is delivered by
            // RunPostedEvents below.
            std::thread library([&] { links = m_grabber->GetPerCameraParameter(second, "LinksConnectionMask"); });
            library.join();
        } else {
            links = m_grabber->GetPerCameraParameter(second, "LinksConnectionMask");
        }
        // An invalid value would mean that camera 1 was not reached at all, and the checks that
        // the selection stayed put would then prove nothing.
        ASSERT_TRUE(links.isValid()) << c.reader;
        RunPostedEvents();
        EXPECT_EQ(combo->currentIndex(), 0) << "camera 1 reached from " << c.reader;
        EXPECT_EQ(combo->currentText().toStdString(), "CAMERA 0: zero") << c.reader;
        EXPECT_EQ(Stack()->stackedWidget()->currentIndex(), 0) << c.reader;
        EXPECT_EQ(m_project->selectedCamera, 0) << c.reader;
    }
    // A camera chosen by name, as on the grabber page, is followed.
    ASSERT_TRUE(m_grabber->SetParameter(kGrabberParameter, "CameraSelector", QVariant(1), false, -1));
    EXPECT_TRUE(WaitFor([&] { return combo->currentIndex() == 1; }));
    EXPECT_EQ(m_project->selectedCamera, 1);
}

TEST_F(DemoCameraPages, EnumerationsListTheirEntriesByTheirNames) {
    const struct {
        const char* feature;
        const char* entries;
    } rows[] = {{"GainSelector", "All,Red"}, {"GainAuto", "Off,Once,Continuous"}};
    for (const auto& row : rows) {
        QtVariantProperty* property = Property(0, row.feature);
        ASSERT_NE(property, nullptr) << row.feature;
        // The names must come in the order of the XML entries, because a row's value is an index
        // into this list: 2 means Continuous, although that entry's value in the camera is 7.
        EXPECT_EQ(property->attributeValue("enumNames").toStringList().join(',').toStdString(), row.entries)
            << row.feature;
    }
    EXPECT_EQ(Property(0, "GainAuto")->valueText().toStdString(), "Off") << "the row shows the current entry";
}

TEST_F(DemoCameraPages, AnUnchangedCameraIsNotDescribedAgainAndAnEmptyUserIdNamesTheModel) {
    QTextEdit* info = Stack()->textEditCameraInfo();
    QCoreApplication::processEvents();  // the fills queued while the window was built
    int writes = 0;
    // The counter lives as long as this test: the fills of the tear-down
    // (the cameras closing) no longer reach it.
    QObject counting;
    // This counts writes to the text field, not differences between texts, so a fill that sets the
    // same words again would be noticed. The local object is the connection's context, and its
    // destruction at the end of the test cuts the connection.
    QObject::connect(info, &QTextEdit::textChanged, &counting, [&] { ++writes; });
    Stack()->FillSelectedCameraDescription();
    EXPECT_EQ(writes, 0) << "nothing changed";

    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "DeviceUserID", QVariant(QString()), false, 0));
    // An empty user ID leaves its label in the description with nothing behind it. The camera
    // list, in contrast, falls back to the model name, so an entry there keeps a readable name.
    ASSERT_TRUE(WaitFor([&] { return info->toPlainText().contains(QStringLiteral("\nUserID:\t\n")); }));
    const QString model = QString::fromLatin1(m_grabber->GetCamera(0)->GetCameraInfo().deviceModelName);
    ASSERT_FALSE(model.isEmpty());
    EXPECT_EQ(Stack()->cameraSelectorCombo()->itemText(0), QStringLiteral("CAMERA 0: ") + model)
        << "the list names the camera as its refill does";
    EXPECT_TRUE(info->toPlainText().contains(QStringLiteral("\nModel:\t") + model + QStringLiteral("\n")));
}

TEST_F(DemoCameraPages, OnlyTheDescribedFeaturesOfTheSelectedCameraRefillTheDescriptionFromAnyThread) {
    CameraModel* camera = m_grabber->GetCamera(0);
    // With the stack no longer registered, the new width of 400 does not reach it and the
    // description goes stale. From here a refill comes from the calls made by raise, which lets
    // the test decide which feature is reported.
    static_cast<VORN_ParameterModel*>(camera)->UnregisterParameterListenner(Stack());
    QCoreApplication::processEvents();  // the fills queued while the window was built
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Width", QVariant(400), false, 0));
    // Calls the stack as a library thread would. The join comes before the events are run, both
    // because the descriptor lives on this stack frame and because a refill posted by the thread
    // must be in the queue before it is processed.
    auto raise = [&](const char* name) {
        NodeDescriptor descriptor{};
        descriptor.reason = NewParameterValue;
        descriptor.name = name;
        std::thread library([&] { Stack()->ParameterCallback(camera, &descriptor, 0); });
        library.join();
        QCoreApplication::processEvents();
    };
    auto described = [&] { return Stack()->textEditCameraInfo()->toPlainText().contains("Resolution:\t400x"); };
    // Gain is not part of the description, so the text must still be the old one. No wait is
    // needed for this negative check, since raise has already run the posted events.
    raise("Gain");
    EXPECT_FALSE(described());
    raise("Width");
    EXPECT_TRUE(WaitFor(described));
}

TEST_F(DemoCameraPages, PagesDeletedWhileTheirCamerasStayOpenAreNoLongerCalled) {
    // A reattached project deletes the pages; the grabber and its cameras
    // stay open and go on reporting their features.
    auto* second = new ProjectModel(QString());
    // The order of the swap matters: the new project takes the grabber, the old one lets go of it,
    // the window moves over, and the old project is deleted last, when neither the window nor the
    // grabber depends on it.
    ASSERT_TRUE(second->SetGrabberModel(m_grabber.get()));
    ProjectModel* first = m_project;
    first->SetGrabberModel(nullptr);
    m_window->ReattachProject(second);
    delete first;
    m_project = second;
    // Both cameras report a change after their old pages are gone. A listener left registered for
    // a deleted page would be called here, and the wait at the end shows that the new page's stack
    // is the one that hears it.
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Width", QVariant(480), false, 0));
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "DeviceUserID", QVariant(QStringLiteral("again")), false, 1));
    QCoreApplication::processEvents();
    ASSERT_NE(Stack(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return Stack()->textEditCameraInfo()->toPlainText().contains("Resolution:\t480x"); }));
}

TEST_F(DemoCameraPages, ClosingAndOpeningACameraEmptiesAndRefillsOnlyItsOwnPage) {
    ASSERT_NE(Property(1, "Gain"), nullptr);
    m_grabber->CloseCamera(m_grabber->GetCamera(1));
    // This is checked without a wait: the rows must be gone by the time CloseCamera returns. The
    // refill after opening may come later and is therefore polled.
    EXPECT_TRUE(Page(1)->parameterForm()->propertyManager()->properties().isEmpty());
    EXPECT_FALSE(Page(1)->widgets()->pushButtonDefinitionBrowse->isEnabled());
    EXPECT_NE(Property(0, "Gain"), nullptr) << "the other page keeps its tree";
    ASSERT_TRUE(m_grabber->OpenCamera(1, m_xml, {}));
    ASSERT_TRUE(WaitFor([&] { return Property(1, "Gain") != nullptr; }));
    EXPECT_TRUE(Page(1)->widgets()->pushButtonDefinitionSave->isVisibleTo(Page(1)));
    // The row is looked up anew, since the one found at the start went away with the closed
    // camera. The write then shows that the rebuilt tree is connected to the reopened camera.
    Property(1, "Gain")->setValue(6.0);
    EXPECT_DOUBLE_EQ(CameraValue(1, "Gain").toDouble(), 6.0);
}

TEST_F(DemoCameraPages, TheHeartbeatSectionFollowsTheCoaXPressVersionAndBeatsAtMostEveryTenthSecond) {
    Ui_CameraParametersForm* ui = Page(0)->widgets();
    EXPECT_FALSE(ui->sectionHeartbeat->isVisibleTo(Page(0)));
    const CAMHANDLE camera = m_grabber->GetCameraHandle(0);
    // The two values pin the limit exactly: 0x20000 shows the section and 0x1FFFF, one less, hides
    // it.
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "VersionUsed", 0x20000), FGSTATUS_OK);
    ASSERT_TRUE(WaitFor([&] { return ui->sectionHeartbeat->isVisibleTo(Page(0)); }));
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "VersionUsed", 0x1FFFF), FGSTATUS_OK);
    ASSERT_TRUE(WaitFor([&] { return !ui->sectionHeartbeat->isVisibleTo(Page(0)); }));

    // A beat shows the section and its time stamp; the next one within
    // 100 ms is not shown.
    EXPECT_TRUE(WaitFor([&] {
        Page(0)->on_heartBeat(1111);
        return ui->labelHeartbeatValue->text() == "1111";
    }));
    EXPECT_TRUE(ui->sectionHeartbeat->isVisibleTo(Page(0)));
    Page(0)->on_heartBeat(2222);
    EXPECT_EQ(ui->labelHeartbeatValue->text().toStdString(), "1111");
}

TEST_F(DemoCameraPages, AnEditReachesTheCameraTicksSaveAndTheSavedProjectCarriesIt) {
    QtVariantProperty* gain = Property(0, "Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_FALSE(gain->isPersistent());
    // Setting the row's value is what an editor does too: the manager signals the change, the page
    // writes it to the camera, and a successful write ticks "Save".
    gain->setValue(12.5);
    EXPECT_DOUBLE_EQ(CameraValue(0, "Gain").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(CameraValue(1, "Gain").toDouble(), 0.0) << "only the page's own camera";
    EXPECT_TRUE(gain->isPersistent());

    // A value the camera holds otherwise (a 4-byte float) is shown as held.
    QtVariantProperty* exposure = Property(0, "ExposureTime");
    ASSERT_NE(exposure, nullptr);
    // 0.1 has no exact binary form, and rounding it to four bytes gives a slightly different
    // number, about 0.1000000015. The row can show that number only if the page reads the value
    // back after the write.
    exposure->setValue(0.1);
    EXPECT_EQ(CameraValue(0, "ExposureTime").toDouble(), double(0.1f));
    EXPECT_EQ(exposure->value().toDouble(), double(0.1f));

    QtVariantProperty* mode = Property(0, "GainAuto");
    ASSERT_NE(mode, nullptr);
    mode->setValue(2);  // the third entry, whose value is 7
    EXPECT_EQ(CameraValue(0, "GainAuto").toLongLong(), 7);
    // An entry index outside the list writes the value 0, and the row shows
    // the entry the camera then holds.
    Page(0)->on_propertyValueChanged(mode, 5);
    EXPECT_EQ(CameraValue(0, "GainAuto").toLongLong(), 0);
    EXPECT_EQ(mode->value().toInt(), 0);
    // Brings the camera back to Continuous, so that the project saved below is written with the
    // value the valid edit had set.
    mode->setValue(2);

    m_saveAs = m_dir.filePath("pages.fgprj");
    ASSERT_EQ(m_window->Save().toStdString(), m_saveAs.toStdString());
    QFile file(m_saveAs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file nests Parameters, then Cameras, then the slot number as a string, and under it an
    // array whose objects carry the feature name as key. The features are therefore collected from
    // the keys of the elements.
    const QJsonArray camera0 = QJsonDocument::fromJson(file.readAll())
                                   .object()["Parameters"].toObject()["Cameras"].toObject()["0"].toArray();
    QStringList kept;
    for (const QJsonValue& element : camera0) kept += element.toObject().keys();
    EXPECT_TRUE(kept.contains("Gain")) << kept.join(',').toStdString();
    EXPECT_TRUE(kept.contains("GainAuto")) << kept.join(',').toStdString();
    EXPECT_FALSE(kept.contains("Width"));
    // The loop compares nothing when no element holds Gain; that case is caught by the check on
    // the collected names above.
    for (const QJsonValue& element : camera0) {
        if (element.toObject().contains("Gain")) {
            EXPECT_DOUBLE_EQ(element.toObject()["Gain"].toObject()["value"].toDouble(), 12.5);
        }
    }
}

// The features kept of a camera in the saved project, by name.
QStringList SavedCameraFeatures(const QString& project, const char* slot) {
    // Qt's JSON classes give empty objects and arrays for missing keys, so a project without the
    // slot yields an empty list and not an error. A caller that expects a feature to be absent
    // cannot tell a missing slot from a missing feature.
    QFile file(project);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray camera = QJsonDocument::fromJson(file.readAll())
                                  .object()["Parameters"].toObject()["Cameras"].toObject()[slot].toArray();
    QStringList kept;
    for (const QJsonValue& element : camera) kept += element.toObject().keys();
    return kept;
}

TEST_F(DemoCameraPages, AKeptFeatureStaysKeptThroughRefreshesAndClosingOfItsCamera) {
    // The page's tree is rebuilt by every refresh of the window's pages and
    // emptied while its camera is closed; neither may make the project
    // forget a feature whose "Save" box was ticked.
    QtVariantProperty* gain = Property(1, "Gain");
    ASSERT_NE(gain, nullptr);
    gain->setValue(4.5);
    ASSERT_TRUE(gain->isPersistent());
    m_saveAs = m_dir.filePath("kept.fgprj");
    // Saves again on each call and reads the file back, so the answer reflects the project at that
    // moment and not an earlier save. m_saveAs must be set before, because the dialog hook returns
    // it.
    auto savedKeepsGain = [&] {
        EXPECT_EQ(m_window->Save().toStdString(), m_saveAs.toStdString());
        return SavedCameraFeatures(m_saveAs, "1").contains("Gain");
    };

    ASSERT_TRUE(m_window->RefreshPages());
    ASSERT_NE(Property(1, "Gain"), nullptr);
    EXPECT_TRUE(Property(1, "Gain")->isPersistent()) << "refreshed before any apply";
    EXPECT_TRUE(savedKeepsGain());

    m_grabber->CloseCamera(m_grabber->GetCamera(1));
    ASSERT_TRUE(Page(1)->parameterForm()->propertyManager()->properties().isEmpty());
    // The closed camera has no rows left, so the feature in the file must come from what was
    // remembered, not from the boxes on the page.
    EXPECT_TRUE(savedKeepsGain());

    ASSERT_TRUE(m_grabber->OpenCamera(1, m_xml, {}));
    ASSERT_TRUE(WaitFor([&] { return Property(1, "Gain") != nullptr; }));
    EXPECT_TRUE(Property(1, "Gain")->isPersistent()) << "reopened";
    // GainRaw was written in SetUp but not edited on the page. It serves as the counterexample:
    // reopening must tick the features that were kept and not each one in the tree.
    EXPECT_FALSE(Property(1, "GainRaw")->isPersistent());
    EXPECT_TRUE(savedKeepsGain());
}

TEST_F(DemoCameraPages, ANewProjectOnTheSameGrabberDoesNotInheritTheKeptFeaturesOfTheOneBefore) {
    // The grabber model outlives its projects; what the project before kept
    // is not ticked in the next one's pages, open camera or closed.
    for (int index : {0, 1}) {
        QtVariantProperty* gain = Property(index, "Gain");
        ASSERT_NE(gain, nullptr);
        gain->setValue(2.5);
    }
    // Applying hands the ticked features on, so there is something that the next project could
    // wrongly inherit. Camera 1 is closed afterwards to cover a slot without rows, where the
    // remembered names are the sole source.
    ASSERT_TRUE(m_window->ApplyPages());
    m_grabber->CloseCamera(m_grabber->GetCamera(1));
    auto* second = new ProjectModel(QString());
    ASSERT_TRUE(second->SetGrabberModel(m_grabber.get()));
    ProjectModel* first = m_project;
    first->SetGrabberModel(nullptr);
    m_window->ReattachProject(second);
    // The old project is deleted after the window has moved to the new one. m_project must follow,
    // since the fixture and its tests use that pointer as the current project.
    delete first;
    m_project = second;
    ASSERT_NE(Property(0, "Gain"), nullptr);
    EXPECT_FALSE(Property(0, "Gain")->isPersistent());
    m_saveAs = m_dir.filePath("second.fgprj");
    ASSERT_EQ(m_window->Save().toStdString(), m_saveAs.toStdString());
    EXPECT_FALSE(SavedCameraFeatures(m_saveAs, "0").contains("Gain"));
    EXPECT_FALSE(SavedCameraFeatures(m_saveAs, "1").contains("Gain"));
}

TEST_F(DemoCameraPages, ARefusedWriteShowsTheLibrarysReasonAndTheRowComesBackFromItsOwnCamera) {
    // Page 1's camera is not the last opened one: the reason and the value
    // must come from camera 1.
    ASSERT_EQ(m_grabber->GetLastOpenCameraHandle(), m_grabber->GetCameraHandle(0));
    struct Case {
        const char* feature;
        QVariant edit;
        bool fromEditor;  // else handed on as the video-source page does, past the editor's limits
        QVariant kept;
        const char* reason;
    };
    // The second case needs the values from SetUp: 150 is above the maximum of 100 stored in
    // GainRawMax, and the value to come back is 10 + 1 = 11. Camera 0 holds 10, so a row restored
    // from the wrong camera would differ.
    const Case cases[] = {
        // 20 characters do not fit the 16-byte user ID field.
        {"DeviceUserID", QVariant(QStringLiteral("a-name-of-twenty-chr")), true, QVariant(QStringLiteral("one")),
         "does not fit"},
        {"GainRaw", QVariant(150), false, QVariant(11), "GainRaw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        QtVariantProperty* property = Property(1, c.feature);
        ASSERT_NE(property, nullptr);
        SystemMessages messages;
        if (c.fromEditor)
            property->setValue(c.edit);
        else
            Page(1)->on_propertyValueChanged(property, c.edit);
        const QString text = messages.text();
        // The message counts pages from 1, so page index 1 reports itself as 2.
        EXPECT_TRUE(text.contains(QStringLiteral("CameraParametersForm (2): Setting value of parameter '") +
                                  c.feature)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("FAILED, reason: ")) && text.contains(c.reason)) << text.toStdString();
        // The values are compared as text because the expected variant, the row and the camera
        // value need not hold the same numeric type.
        EXPECT_EQ(property->value().toString().toStdString(), c.kept.toString().toStdString()) << "the row reverts";
        EXPECT_EQ(CameraValue(1, c.feature).toString().toStdString(), c.kept.toString().toStdString());
        EXPECT_FALSE(property->isPersistent());
    }
}

TEST_F(DemoCameraPages, ARefusedTextTypedIntoTheEditorIsWrittenAndReportedOnce) {
    // The user types a name too long for the 16-byte field and presses
    // Return: one write, one error message, the row and the camera keep the
    // old name, and the editor's closing does not send the refused text again.
    m_window->show();
    m_window->setCurrentWidget(Stack());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // The editor is found below through the application's focus widget, and a widget gets that
    // focus in an active window. Showing the window is not enough for it.
    QApplication::setActiveWindow(m_window.get());
    QtVariantProperty* property = Property(0, "DeviceUserID");
    ASSERT_NE(property, nullptr);
    QtTreePropertyBrowser* browser = Page(0)->parameterForm()->propertyBrowser();
    auto* tree = browser->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    const QList<QtBrowserItem*> items = browser->items(property);
    ASSERT_FALSE(items.isEmpty());
    browser->setCurrentItem(items.first());
    QTreeWidgetItem* item = tree->currentItem();
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    // The click goes to column 1, which holds the value, ten pixels in from its left edge and at
    // the middle of the row. The row was scrolled into view first, since its rectangle would
    // otherwise lie outside the viewport.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(tree->columnViewportPosition(1) + 10, tree->visualItemRect(item).center().y()));
    // The editor may be destroyed as soon as it closes. The guarded pointer then turns null, which
    // the wait below accepts as closed just like a hidden editor.
    QPointer<QLineEdit> editor;
    ASSERT_TRUE(WaitFor([&] {
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && tree->isAncestorOf(editor);
    })) << "a click on the value opens the editor";
    SystemMessages messages;
    // Selecting the old text first makes the typed letters replace it. The result is exactly 22
    // characters, six more than the field takes.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("A-name-of-22-letters-x"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return editor.isNull() || !editor->isVisible(); })) << "the editor closes";
    // Runs what closing the editor has left in the queue before the messages are counted, so that
    // a second write sent late would still show up as a second failure.
    QApplication::processEvents();
    EXPECT_EQ(messages.count(QStringLiteral("FAILED")), 1) << messages.text().toStdString();
    EXPECT_EQ(property->value().toString().toStdString(), "zero") << "the row reverts";
    EXPECT_EQ(CameraValue(0, "DeviceUserID").toString().toStdString(), "zero");
}

TEST_F(DemoCameraPages, TheSelectedFeaturesCodeSampleIsShownForEachPropertyType) {
    struct Case {
        const char* feature;
        const char* getter;
        const char* setter;
    };
    // The setter samples carry the camera's present value: 10 for GainRaw is what SetUp gave
    // camera 0, and the others still stand at 0 or false. A change to those start values changes
    // the expected text. A command has no getter and a read-only feature has no setter, and in
    // their place the sample holds a remark.
    const Case cases[] = {
        {"GainRaw", "VNFG_GetCameraValueInt(cameraHandle, \"GainRaw\");",
         "VNFG_SetCameraValueInt(cameraHandle, \"GainRaw\", 10);"},
        {"Gain", "VNFG_GetCameraValueFloat(cameraHandle, \"Gain\");", "VNFG_SetCameraValueFloat(cameraHandle, \"Gain\", 0);"},
        {"ReverseX", "VNFG_GetCameraValueBool(cameraHandle, \"ReverseX\");",
         "VNFG_SetCameraValueBool(cameraHandle, \"ReverseX\", VNFALSE);"},
        {"DeviceUserID", "VNFG_GetCameraValueStringCopy(cameraHandle, \"DeviceUserID\", pvalue_str, &stringSize);",
         "VNFG_SetCameraValueString(cameraHandle, \"DeviceUserID\", pvalue_str);"},
        {"GainAuto", "VNFG_GetCameraValueEnum(cameraHandle, \"GainAuto\");",
         "VNFG_SetCameraValueEnum(cameraHandle, \"GainAuto\", 0);"},
        {"AcquisitionStart", "// not applicable for parameter of type 'Command'",
         "VNFG_CameraExecuteCommand(cameraHandle, \"AcquisitionStart\");"},
        {"UserData", "VNFG_GetCameraValueRegister(cameraHandle, \"UserData\", pvalue_reg, &reg_size);",
         "VNFG_SetCameraValueRegister(cameraHandle, \"UserData\", pvalue_reg);"},
        {"PayloadSize", "VNFG_GetCameraValueInt(cameraHandle, \"PayloadSize\");",
         "// not possible for read-only parameter"},
    };
    VORNParametersBaseForm* form = Page(0)->parameterForm();
    QtTreePropertyBrowser* browser = form->propertyBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        QtVariantProperty* property = Property(0, c.feature);
        ASSERT_NE(property, nullptr);
        const QList<QtBrowserItem*> items = browser->items(property);
        ASSERT_FALSE(items.isEmpty());
        // Making the row current is what fills the sample view, so the text has to be read after
        // this call and once for each feature.
        browser->setCurrentItem(items.first());
        const QString sample = form->codeSampleView()->toPlainText();
        EXPECT_TRUE(sample.contains(QString::fromLatin1(c.getter))) << sample.toStdString();
        EXPECT_TRUE(sample.contains(QString::fromLatin1(c.setter))) << sample.toStdString();
    }
}

TEST_F(DemoCameraPages, AGainFilteredPageIsKeptAsAScreenshot) {
    m_window->setCurrentWidget(Stack());
    m_window->resize(560, 800);
    m_window->show();
    auto* search = Page(0)->parameterForm()->findChild<QLineEdit*>(QStringLiteral("m_pLineEditSearch"));
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("gain"));
    // The line's clear button fades in: the shot waits for it.
    if (auto* clear = search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        for (QWidget* button : clear->associatedWidgets()) {
            // An action's associated widgets include the line edit it was added to. That one is
            // passed over, as the opacity belongs to the button.
            if (button != search) {
                EXPECT_TRUE(WaitFor([button] { return button->property("opacity").toReal() >= 1.0; }));
            }
        }
    }
    // QLineEdit emits textEdited for typing but not for setText, so the slot that filters the tree
    // is called by hand.
    Page(0)->parameterForm()->on_m_pLineEditSearch_textEdited(QStringLiteral("gain"));
    QtTreePropertyBrowser* browser = Page(0)->parameterForm()->propertyBrowser();
    for (QtBrowserItem* item : browser->topLevelItems()) browser->setExpanded(item, true);
    browser->setCurrentItem(browser->items(Property(0, "Gain")).first());
    // The code sample of the selected feature, opened.
    auto* section = Page(0)->parameterForm()->findChild<CollapsibleSection*>();
    ASSERT_NE(section, nullptr);
    section->toggleButton()->click();
    // The section opens with an animation. Grabbing the window earlier would picture it half open.
    EXPECT_TRUE(WaitFor([section] { return section->animations()->state() == QAbstractAnimation::Stopped; }));
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    const QString shot = shots + QStringLiteral("/camera-page-gain.png");
    // A picture left by an earlier run is removed first, because the size check would pass on it
    // even if saving failed.
    QFile::remove(shot);
    EXPECT_TRUE(m_window->grab().save(shot));
    EXPECT_GT(QFile(shot).size(), 0);
}

TEST_F(DemoCameraPages, SwitchingPoCXPManagementOffAsksFirstAndANoKeepsItOn) {
    QtVariantProperty* pocxp = Property(0, "PoCXPAutoActive");
    ASSERT_NE(pocxp, nullptr);
    ASSERT_TRUE(pocxp->value().toBool());
    int questions = 0;
    bool answer = false;
    // The hook reads answer when it is called, so changing the local variable switches from No to
    // Yes without installing a new hook. It also counts, which shows that an edit asks exactly
    // once.
    CameraParametersForm::confirmPoCXPDeactivation = [&](QWidget* parent) {
        ++questions;
        EXPECT_EQ(parent, Page(0));
        return answer;
    };
    pocxp->setValue(false);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(pocxp->value().toBool()) << "No keeps the management on";
    EXPECT_TRUE(CameraValue(0, "PoCXPAutoActive").toBool());
    EXPECT_FALSE(pocxp->isPersistent());
    answer = true;
    // The refused edit put the row back to true, so false is a change once more and reaches the
    // page. Without the revert the manager would see an equal value and signal nothing, and the
    // count would stay at 1.
    pocxp->setValue(false);
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(CameraValue(0, "PoCXPAutoActive").toBool());
    pocxp->setValue(true);  // switching on asks nothing
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(CameraValue(0, "PoCXPAutoActive").toBool());
}

TEST_F(DemoCameraPages, TheRegisterToolReachesTheCameraAndEventsAreBoundedByTheirRecord) {
    CameraParametersForm* page = Page(1);
    const QByteArray bytes = QByteArray::fromHex("0102030405060708");
    page->Write(QStringLiteral("Regular registers"), 3, 0x7020, 8, bytes);
    EXPECT_EQ(page->Read(QStringLiteral("Regular registers"), 3, 0x7020, 8).toHex().toStdString(), "0102030405060708");
    // The address is 2^32, one past the highest that 32 bits can hold. Cut to 32 bits it would
    // become 0 and read a valid register, so an empty result shows that it was refused and not
    // wrapped.
    EXPECT_TRUE(page->Read(QStringLiteral("Regular registers"), 0, 0x100000000ull, 4).isEmpty())
        << "beyond the 32-bit register space";
    EXPECT_EQ(Page(0)->Read(QStringLiteral("Regular registers"), 0, 0x7020, 8).toHex().toStdString(),
              "0000000000000000") << "the other camera's memory is its own";

    struct Case {
        unsigned length;
        const char* message;
    };
    // The lengths surround the limit: 1024 is the largest that is accepted and 1028 the first
    // tried beyond it. 10 shows that the length need not be a multiple of four.
    const Case cases[] = {
        {10, "Generating CXP 2 Event with 10 bytes"},
        {1024, "Generating CXP 2 Event with 1024 bytes"},
        {1028, "A CXP 2 Event carries at most 1024 bytes, not 1028"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        SystemMessages messages;
        page->Write(QStringLiteral("CXP 2.0 Events"), 0, 0, c.length, QByteArray(int(c.length), '\x5a'));
        EXPECT_TRUE(messages.text().contains(QString::fromLatin1(c.message))) << messages.text().toStdString();
        // The refusal has a text without the word "Generating", so a count of 0 tells that the
        // event was turned down before it was announced.
        EXPECT_EQ(messages.count(QStringLiteral("Generating")), c.length <= 1024 ? 1 : 0);
    }
}

TEST_F(DemoCameraPages, SaveAsWritesTheCamerasXmlAndReportsWhatItCouldNot) {
    struct Case {
        const char* what;
        QString file;
        const char* message;
        bool written;
    };
    // An empty name stands for a cancelled dialog. The second path lies in a folder that does not
    // exist, so opening the file fails there, and the error has to appear among the system
    // messages.
    const Case cases[] = {
        {"cancelled", QString(), nullptr, false},
        {"no such folder", m_dir.filePath("none/camera.xml"), "Could not open file", false},
        {"written", m_dir.filePath("camera.xml"), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString filter;
        CameraParametersForm::saveXmlDialog = [&](QWidget*, const QString& offered, bool) {
            filter = offered;
            return c.file;
        };
        SystemMessages messages;
        Page(0)->widgets()->pushButtonDefinitionSave->click();
        EXPECT_EQ(filter.toStdString(), "Parameters definition (*.xml)");
        if (c.message) {
            EXPECT_TRUE(messages.text().contains(QString::fromLatin1(c.message))) << messages.text().toStdString();
        }
        QFile saved(c.file);
        // For the cancelled case the name is empty and such a QFile does not exist, so the same
        // check covers it.
        EXPECT_EQ(saved.exists(), c.written);
        if (c.written) {
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            // The gain feature was added by WriteGainCameraXml, so finding it shows that the saved
            // text is the description the camera was opened with.
            EXPECT_TRUE(saved.readAll().contains("<Float Name=\"Gain\">"));
        }
    }
}

// The camera's description saved over a FIFO, a symlink or a folder: refused
// with the reason, nothing hangs, and what was there stays as it was.
TEST_F(DemoCameraPages, SaveAsRefusesANameThatIsNoRegularFile) {
    const QString file = m_dir.filePath("planted.xml");
    CameraParametersForm::saveXmlDialog = [&](QWidget*, const QString&, bool) { return file; };
    for (const VNTest::PlantedName::Kind kind : VNTest::PlantedName::kKinds) {
        SCOPED_TRACE(VNTest::PlantedName::name(kind));
        VNTest::PlantedName planted(kind, file.toStdString());
        // The test ends here if the obstacle could not be created, because the messages and the
        // check for changes below would then say nothing about it.
        ASSERT_TRUE(planted.planted());
        SystemMessages messages;
        Page(0)->widgets()->pushButtonDefinitionSave->click();
        EXPECT_TRUE(messages.text().contains("Could not open file '" + file + "' for writing: not a regular file"))
            << messages.text().toStdString();
        EXPECT_TRUE(planted.unchanged());
    }
}

TEST_F(DemoCameraPages, TheOverrideBoxChoosesWhatTheProjectKeepsAsTheSlotsXml) {
    Ui_CameraParametersForm* ui = Page(1)->widgets();
    EXPECT_FALSE(ui->lineEditDefinitionPath->isEnabled());
    CameraParametersForm::openXmlDialog = [&](QWidget*, bool) { return m_xml; };
    ui->checkBoxOverrideXml->setChecked(true);
    EXPECT_TRUE(ui->lineEditDefinitionPath->isEnabled());
    EXPECT_TRUE(ui->pushButtonDefinitionBrowse->isEnabled());
    ui->pushButtonDefinitionBrowse->click();
    // TearDown does not restore this hook, and the one above captures the fixture through m_xml.
    // It is replaced as soon as the click has used it, so that it cannot be called after the
    // fixture is gone.
    CameraParametersForm::openXmlDialog = [](QWidget*, bool) { return QString(); };
    EXPECT_EQ(ui->lineEditDefinitionPath->text(), m_xml);
    EXPECT_TRUE(m_project->cameraXmlFiles[1].isEmpty()) << "an input camera gets its file at the next apply";
    // The flag must be clear before the apply, otherwise finding it set afterwards would not show
    // that the new XML path had set it.
    ASSERT_FALSE(m_project->modified);
    ASSERT_TRUE(m_window->ApplyPages());
    EXPECT_EQ(m_project->cameraXmlFiles[1], m_xml);
    EXPECT_TRUE(m_project->modified) << "the project file keeps the slot's XML: Close asks";
    // Clearing the box puts the default text back into the field at once, but the project's entry
    // for the slot is emptied by the next apply, just as it was filled by one.
    ui->checkBoxOverrideXml->setChecked(false);
    EXPECT_EQ(ui->lineEditDefinitionPath->text().toStdString(), "Internal camera XML");
    ASSERT_TRUE(m_window->ApplyPages());
    EXPECT_TRUE(m_project->cameraXmlFiles[1].isEmpty());
}

// A docked project window may be as narrow as its pages let it be: a camera
// page at its smallest still shows the slot's XML path field wide enough for
// its default text.
TEST(CameraPageLayout, TheXmlPathStaysReadableAtThePagesSmallestSize) {
    CameraParametersForm page(0, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.resize(page.minimumSizeHint());
    QCoreApplication::processEvents();
    // A window system may refuse or enlarge a requested size. The test stops in that case, because
    // the field's width on a larger page would prove nothing about the smallest one.
    ASSERT_EQ(page.width(), page.minimumSizeHint().width());
    QLineEdit* path = page.widgets()->lineEditDefinitionPath;
    // The width is measured with the field's own font, so the check holds for whatever font or
    // scaling the platform uses.
    const int text = path->fontMetrics().horizontalAdvance(QStringLiteral("Internal camera XML"));
    EXPECT_GE(path->width(), text) << "page " << page.width() << " px";
}

TEST_F(DemoCameraPages, TheVideoSourcePagesChangesAreWrittenAsIfEditedOnThePage) {
    VideoSourceForm source;
    CameraParametersForm* page = Page(0);
    page->SetVideoSourceForm(&source);
    // The signal is emitted from outside, so the test needs none of the form's controls. The page
    // must look up its own row and edit it, which is why "Save" is ticked and camera 1 keeps the 1
    // from SetUp.
    emit source.videoSourceFileCountChanged(3);
    EXPECT_EQ(CameraValue(0, "VideoSourceFileCount").toLongLong(), 3);
    EXPECT_TRUE(Property(0, "VideoSourceFileCount")->isPersistent());
    EXPECT_EQ(CameraValue(1, "VideoSourceFileCount").toLongLong(), 1);
    VideoSourcePatternValues values;
    // Word 0 belongs to VideoSourcePatternValue1, so the words count from 0 and the features from
    // 1. 0x1234 is 4660 and lies within that feature's maximum of 65535.
    values.words[0] = 0x1234;
    values.words[1] = 0x5678;  // no such feature on this camera: skipped
    emit source.videoSourcePatternValueChanged(&values);
    EXPECT_EQ(CameraValue(0, "VideoSourcePatternValue1").toLongLong(), 0x1234);
    // A refused value is reported like a user's edit and the row reverts.
    SystemMessages messages;
    // 100 is above the maximum of 64, so the write is refused and the row must return to the 3
    // written before, not to the 1 from SetUp.
    emit source.videoSourceFileCountChanged(100);
    EXPECT_TRUE(messages.text().contains("Setting value of parameter 'VideoSourceFileCount'")) << messages.text().toStdString();
    EXPECT_EQ(Property(0, "VideoSourceFileCount")->value().toInt(), 3);
    // The form is a local object and is destroyed when the test ends, while the page lives until
    // TearDown. Detaching it leaves the page without a pointer to it.
    page->SetVideoSourceForm(nullptr);
}

// Pages built with the advanced tools on.
class AdvancedCameraPages : public DemoCameraPages {
protected:
    // The setting has to be stored before the base class runs, because that builds the window and
    // its pages. TearDown goes the other way round: the window is destroyed first and the setting
    // put back last, so later tests start without the advanced tools.
    void SetUp() override {
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), true);
        DemoCameraPages::SetUp();
    }
    void TearDown() override {
        DemoCameraPages::TearDown();
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.(Default)"), false);
    }
};

TEST_F(AdvancedCameraPages, TheAdvancedDialogWorksOnThePagesCamera) {
    CameraParametersForm* page = Page(1);
    QPushButton* advanced = page->widgets()->pushButtonAdvanced;
    ASSERT_TRUE(advanced->isVisibleTo(page));
    advanced->click();
    auto* dialog = page->findChild<CameraAdvanced*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Working with CAMERA hardware");
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    DeviceRegisters::DataTransport* transport = dialog->deviceRegisters()->transport;
    // The page itself is the dialog's way to the registers. What is written through the transport
    // therefore goes to the camera of page 1, and the dialog needs no camera handle of its own.
    ASSERT_EQ(transport, static_cast<DeviceRegisters::DataTransport*>(page));
    transport->Write(QStringLiteral("Regular registers"), 0, 0x7020, 4, QByteArray::fromHex("cafe0001"));
    EXPECT_EQ(transport->Read(QStringLiteral("Regular registers"), 0, 0x7020, 4).toHex().toStdString(), "cafe0001");
    QPointer<CameraAdvanced> guard(dialog);
    dialog->close();
    // A widget with WA_DeleteOnClose is deleted through the event loop, so it may still exist when
    // close returns. The guarded pointer turns null once it is gone.
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

// The page's own tree browser in place of the parameter form.
class LegacyCameraPages : public DemoCameraPages {
protected:
    // Both settings are needed before the pages are built: one chooses the page's own browser and
    // the other turns the parameter form off. TearDown puts them back to false and true after the
    // window is gone, so the other fixtures find the form again.
    void SetUp() override {
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), true);
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseParameterBase"), false);
        DemoCameraPages::SetUp();
    }
    void TearDown() override {
        DemoCameraPages::TearDown();
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), false);
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseParameterBase"), true);
    }
    // Searches the manager's properties by name and returns the first match, or null. The page
    // must have its own browser manager. It is static and takes the page as an argument so that a
    // page outside the window can be searched too.
    static QtVariantProperty* FindOwn(CameraParametersForm* page, const char* name) {
        QtVariantPropertyManager* manager = page->ownManager();
        for (QtProperty* property : manager->properties())
            if (property->propertyName() == QLatin1String(name)) return manager->variantProperty(property);
        return nullptr;
    }
    QtVariantProperty* Own(int page, const char* name) { return FindOwn(Page(page), name); }
};

TEST_F(LegacyCameraPages, BuildNestEditAndFollowTheCamera) {
    CameraParametersForm* page = Page(0);
    EXPECT_TRUE(page->widgets()->propertyBrowser->isVisibleTo(page));
    EXPECT_FALSE(page->widgets()->vornPropertyBrowser->isVisibleTo(page));
    EXPECT_EQ(page->parameterForm(), nullptr);

    QtVariantProperty* gain = Own(0, "Gain");
    QtVariantProperty* category = Own(0, "AnalogControl");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(category, nullptr);
    // The nesting is checked through the category's subproperties, because the manager's flat list
    // would hold both rows even if they were not connected.
    EXPECT_TRUE(category->subProperties().contains(gain));
    EXPECT_EQ(Own(0, "Root"), nullptr) << "the root category is not shown";
    EXPECT_EQ(gain->attributeValue("maximum").toDouble(), 24.0);
    EXPECT_EQ(Own(0, "GainAuto")->attributeValue("enumNames").toStringList().join(',').toStdString(),
              "Off,Once,Continuous");
    EXPECT_FALSE(Own(0, "PayloadSize")->isEnabled());

    // Edits write the camera, enumerations by their entry value.
    Own(0, "GainAuto")->setValue(2);
    EXPECT_EQ(CameraValue(0, "GainAuto").toLongLong(), 7);
    EXPECT_TRUE(Own(0, "GainAuto")->isPersistent());
    gain->setValue(3.5);
    EXPECT_DOUBLE_EQ(CameraValue(0, "Gain").toDouble(), 3.5);

    // A refused write reverts from the camera.
    Own(0, "DeviceUserID")->setValue(QStringLiteral("far-too-long-for-16"));
    EXPECT_EQ(Own(0, "DeviceUserID")->value().toString().toStdString(), "zero");

    // A value the camera reports reaches the property.
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "GainRaw", QVariant(42), false, 0));
    ASSERT_TRUE(WaitFor([&] { return Own(0, "GainRaw")->value().toInt() == 42; }));

    // The kept features go to the grabber's history of the camera.
    ASSERT_TRUE(m_window->ApplyPages());
    const QSet<QString>* kept = m_grabber->GetParameterHistorySet(kCameraParameter, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->contains("GainAuto"));
    EXPECT_TRUE(kept->contains("Gain"));
    EXPECT_FALSE(kept->contains("DeviceUserID"));
    // A rebuilt tree ticks them again. The legacy browser logs through the
    // camera page's logger, so "LogLevel.CameraParametersForm" governs it.
    {
        // The recorder lives in this block alone, so what it holds comes from this refresh and not
        // from the loading done when the window was built.
        GuiTest::LoggerTexts records("CameraParametersForm");
        Page(0)->RefreshFromModels();
        EXPECT_TRUE(records.contains("parameters loaded"));
    }
    // The refresh has rebuilt the tree, so the rows are looked up again and the pointers taken at
    // the start are not used any more.
    ASSERT_NE(Own(0, "Gain"), nullptr);
    EXPECT_TRUE(Own(0, "Gain")->isPersistent());
    EXPECT_FALSE(Own(0, "DeviceUserID")->isPersistent());
}

TEST_F(LegacyCameraPages, APageDeletedWhileItsCameraStaysOpenIsNoLongerCalled) {
    // A second page for slot 0, outside the window, makes two listeners on one camera. Deleting it
    // must remove its own registration and leave that of the window's page in place, which the
    // last check reads from the row.
    auto page = std::make_unique<CameraParametersForm>(0);
    page->SetProjectModel(m_project);
    page->RefreshFromModels();
    ASSERT_NE(FindOwn(page.get(), "Gain"), nullptr);
    page.reset();
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Gain", QVariant(2.0), false, 0));
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Width", QVariant(256), false, 0));
    EXPECT_DOUBLE_EQ(Own(0, "Gain")->value().toDouble(), 2.0) << "the window's page still follows";
}

TEST_F(LegacyCameraPages, IntegerLimitsAreHeldToIntUnlessSixtyFourBitIntegersAreOn) {
    // 1 << 40 fits the eight-byte register but not a 32-bit int. The row must then show
    // 2147483647, which is 2^31 - 1, and not the low 32 bits of the limit, which would be 0.
    ASSERT_EQ(VNFG_SetCameraValueInt(m_grabber->GetCameraHandle(0), "GainRawMax", int64_t(1) << 40), FGSTATUS_OK);
    // The row takes its limits when the tree is built, so the page is refreshed to pick up the new
    // maximum.
    Page(0)->RefreshFromModels();
    EXPECT_EQ(Own(0, "GainRaw")->attributeValue("maximum").toLongLong(), 2147483647LL);
    EXPECT_EQ(Own(0, "GainRaw")->propertyType(), int(QVariant::Int));
}

// The legacy browser chosen and the parameter form's own setting left as it
// is: the page shows the chosen browser alone, at the page's height, with one
// Refresh button.
class LegacyChosenCameraPages : public DemoCameraPages {
protected:
    // Stores one setting and leaves the form's own alone, unlike LegacyCameraPages, so the page
    // has to settle the choice by itself. The order is the same: setting, then pages; and on the
    // way out pages, then setting.
    void SetUp() override {
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), true);
        DemoCameraPages::SetUp();
    }
    void TearDown() override {
        DemoCameraPages::TearDown();
        SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), false);
    }
};

TEST_F(LegacyChosenCameraPages, TheChosenBrowserAloneFillsThePage) {
    CameraParametersForm* page = Page(0);
    // The camera opened again: the page learns of it as after a detection.
    m_grabber->CloseCamera(m_grabber->GetCamera(0));
    ASSERT_TRUE(m_grabber->OpenCamera(0, m_xml, {}));
    m_window->setCurrentWidget(Stack());
    // A widget counts as visible when its parents are shown too, so the camera tab and the page
    // within the stack both have to be current before the checks below make sense.
    Stack()->stackedWidget()->setCurrentWidget(page);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QtTreePropertyBrowser* legacy = page->widgets()->propertyBrowser;
    ASSERT_TRUE(WaitFor([&] { return legacy->isVisible() && page->legacyBrowser() != nullptr; }));
    EXPECT_FALSE(page->widgets()->vornPropertyBrowser->isVisible());
    EXPECT_EQ(page->parameterForm(), nullptr);
    QStringList refresh;
    // Hidden buttons with the same label are passed over, so the list holds what a user would see.
    // Joining the names makes a second visible button appear by name in the failure.
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == QLatin1String("Refresh")) refresh << button->objectName();
    EXPECT_EQ(refresh.join(',').toStdString(), "pushButtonRefreshParameters");
    // More than half of the page's height is asked for, which fails if a hidden form still claimed
    // its share of the layout.
    EXPECT_GT(legacy->height(), page->height() / 2) << legacy->height() << " of " << page->height();
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(m_window->grab().save(shots + QStringLiteral("/camera-page-legacy-browser.png")));
}

// Every browser setting a camera page reads stands in the settings store, so
// that a user finds it there: also the parameter form's while the legacy
// browser is chosen and the page does not use the form.
TEST(CameraPageSettings, WithTheLegacyBrowserChosenTheParameterFormsSettingStillStandsInTheStore) {
    const QString base = QStringLiteral("GUI.ParameterBrowsers.Camera.UseParameterBase");
    // The settings object is published as an untyped pointer under this name, so the cast relies
    // on the publisher storing a QSettings there. The null check covers a name that is not
    // published.
    auto* store = static_cast<QSettings*>(VORNGuiSettings::publishedPointer("pVORNSettings"));
    ASSERT_NE(store, nullptr);
    const QString key = VORNGuiSettings::fullKey(SettingBeta, base);
    // Removing the key first means that finding it later shows the page has written it, not an
    // earlier test.
    store->remove(key);
    SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), true);
    {
        // The inner block destroys the page before the setting is changed back and the store is
        // read, so the check covers what outlasts the page.
        CameraParametersForm page(0);
        EXPECT_EQ(page.parameterForm(), nullptr) << "the chosen legacy browser takes the page alone";
    }
    SaveSetting<bool>(SettingBeta, QStringLiteral("GUI.ParameterBrowsers.Camera.UseLegacyBrowser"), false);
    EXPECT_TRUE(store->contains(key));
    // With the key removed beforehand, the value found is the default the page put there: the
    // parameter form is on, even though this page did not use it.
    EXPECT_TRUE(store->value(key).toBool());
}

}  // namespace
}  // namespace CameraPages_test
