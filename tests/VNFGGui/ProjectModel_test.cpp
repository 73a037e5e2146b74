// Project files: reading schemas 1 and 2 (camera XML files relative to the
// project folder), writing with the kept features of a grabber model, and a
// save that cannot be written; the project following the grabber's selected
// camera.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "ProjectModel.h"
#include "ProjectPoCXPSwitchOff.h"
#include "VNFGLib.h"

namespace ProjectModel_test {
namespace {

using GuiTest::SystemMessages;

// Each test gets its own temporary folder, which goes with the fixture, so files written by one
// test can't be read by another.
class ProjectFiles : public ::testing::Test {
protected:
    // Returns the full path, so a call can stand directly inside a constructor. The local QFile
    // closes on return, which flushes the text before the caller reads it. EXPECT is used because
    // an ASSERT can't stand in a function that returns a value.
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ProjectFiles, ReadsEachSchemaAndResolvesCameraFilesAgainstTheProjectFolder) {
    // Schema 1 has a single camera file at the top level, and it lands in slot 0. The path is
    // cleaned as text, so "sub/../cam.xml" becomes "cam.xml" in the project folder although no
    // "sub" folder exists.
    const QString one = Write("one.fgprj", R"({"Schema version": 1, "Name": "N1", "Description": "D1",
        "Camera XML file": "sub/../cam.xml", "Files number": 3})");
    ProjectModel first(one);
    EXPECT_EQ(first.name, QStringLiteral("N1"));
    EXPECT_EQ(first.description, QStringLiteral("D1"));
    EXPECT_EQ(first.filesNumber, 3);
    EXPECT_EQ(first.cameraXmlFiles[0], QDir::cleanPath(m_dir.path() + "/cam.xml"));
    EXPECT_TRUE(first.cameraXmlFiles[1].isEmpty());
    EXPECT_FALSE(first.modified);

    // In schema 2 the key "3" is the camera's index. Its list may mix features with XML records,
    // and the last XML record wins: "a.xml" is read first, then "b.xml" replaces it.
    const QString two = Write("two.fgprj", R"({"Schema version": 2, "Name": "N2", "Files number": 2,
        "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0,
            "3": [{"Width": {"type": "int", "value": 64}}, {"Camera XML file": "a.xml"}, {"Camera XML file": "b.xml"}]}}})");
    ProjectModel second(two);
    EXPECT_EQ(second.name, QStringLiteral("N2"));
    EXPECT_EQ(second.cameraXmlFiles[3], m_dir.filePath("b.xml"));
    EXPECT_TRUE(second.cameraXmlFiles[0].isEmpty());

    // With an unknown schema number the name is still read, but camera files are ignored in both
    // places, at the top level as in schema 1 and under "Parameters" as in schema 2.
    const QString three = Write("three.fgprj", R"({"Schema version": 3, "Name": "N3", "Camera XML file": "c.xml",
        "Parameters": {"Cameras": {"0": [{"Camera XML file": "d.xml"}]}}})");
    ProjectModel third(three);
    EXPECT_EQ(third.name, QStringLiteral("N3"));
    for (const QString& file : third.cameraXmlFiles) EXPECT_TRUE(file.isEmpty());

    // Text that isn't JSON must leave the model constructed and with an empty name.
    ProjectModel broken(Write("broken.fgprj", "{ not json"));
    EXPECT_TRUE(broken.name.isEmpty());
}

TEST_F(ProjectFiles, AFileTheLibraryWouldRefuseIsNotReadAndTheMessageNamesThePlace) {
    // The messages are collected from before the first model is built, because the constructor
    // already reads the file and reports.
    SystemMessages messages;
    const QString doubled = Write("doubled.fgprj", "{\"Schema version\": 2,\n \"Name\": \"A\", \"Name\": \"B\"}");
    ProjectModel project(doubled);
    EXPECT_TRUE(project.name.isEmpty());
    EXPECT_FALSE(project.read());
    EXPECT_TRUE(messages.text().contains("Project file refused: " + doubled + ": line 2, column ")) <<
        messages.text().toStdString();

    // A FIFO in the project's place is refused at once.
    const QString fifo = m_dir.filePath("fifo.fgprj");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The file type therefore has to be checked without waiting, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ProjectModel planted(fifo);
    EXPECT_TRUE(messages.text().contains("Couldn't open file" + fifo + ": not a regular file"));
    const ProjectPoCXPSwitchOff reading(fifo);
    // A refused file also answers false here, so false alone doesn't mean that the file keeps the
    // management on. Callers have to look at refusal() as well.
    EXPECT_FALSE(reading.switchesOff());
    EXPECT_EQ(reading.refusal(), fifo + ": not a regular file");
}

TEST_F(ProjectFiles, AMissingFileIsReportedAndAnUnwritableSaveLeavesTheProjectAsItWas) {
    SystemMessages messages;
    ProjectModel missing(m_dir.filePath("none.fgprj"));
    EXPECT_TRUE(messages.text().contains("Couldn't open file" + m_dir.filePath("none.fgprj")));

    const QString path = Write("kept.fgprj", R"({"Schema version": 2, "Name": "Kept"})");
    ProjectModel project(path);
    project.SetName(QStringLiteral("Changed"));
    ASSERT_TRUE(project.modified);
    // The target folder doesn't exist, so nothing can be written. The model must stay modified and
    // keep its old path, so that a later save still goes to the original file.
    EXPECT_FALSE(project.save(m_dir.filePath("no/such/folder/p.fgprj")));
    EXPECT_TRUE(project.modified);
    EXPECT_EQ(project.filePath, path);
    // The message carries the system's reason, as the box the pages show.
    EXPECT_TRUE(project.saveError.endsWith(": No such file or directory")) << project.saveError.toStdString();
    // The reason is both kept in saveError and reported, and the report must appear exactly once.
    EXPECT_EQ(messages.count(project.saveError), 1) << messages.text().toStdString();

    // A failed save of the project's own file leaves its old text whole.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // An empty path saves to the project's own file. The folder has lost its write permission
    // while the file keeps its own, so creating or renaming a file beside it fails.
    const bool saved = project.save(QString());
    // Restored before any check, since the save below and the removal of the temporary folder both
    // need a writable folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Folder permissions don't bind every user (root ignores them), so the save may succeed. The
    // old text can only be expected when it failed.
    if (!saved) {
        ProjectModel again(path);
        EXPECT_EQ(again.name, QStringLiteral("Kept"));
    }
    ASSERT_TRUE(project.save(QString()));
    EXPECT_FALSE(project.modified);
    // A fresh model reads from disk, which shows that the name reached the file and not just the
    // first model's memory.
    EXPECT_EQ(ProjectModel(path).name, QStringLiteral("Changed"));
}

// A project over the demo grabber with a kept camera feature and an
// overriding camera XML file.
class DemoProject : public ProjectFiles {
protected:
    // The debug setting comes before the scan, and the cameras are scanned before one is opened.
    // If an ASSERT fails here, the test body is skipped but TearDown still runs, possibly with no
    // grabber yet.
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_grabber = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        ASSERT_TRUE(m_grabber->Open(QString()));
        bool retain = false;
        ASSERT_EQ(m_grabber->CamerasScan(retain, false), 2);
        ASSERT_TRUE(m_grabber->OpenCamera(0, QStringLiteral(VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml"), {}));
    }
    // Runs after the test body has ended, so a project local to the test is destroyed before the
    // grabber it points to.
    void TearDown() override { m_grabber.reset(); }
    std::unique_ptr<GrabberModel> m_grabber;
};

TEST_F(DemoProject, SavesKeptFeaturesAndCameraFilesAndReadsThemBack) {
    ProjectModel project{QString()};
    project.SetName(QStringLiteral("Demo"));
    project.SetFilesNumber(4);
    // The project gets a plain pointer; the fixture keeps ownership of the grabber.
    ASSERT_TRUE(project.SetGrabberModel(m_grabber.get()));
    project.SetCameraXmlFile(0, m_dir.filePath("xml/camera0.xml"));
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Width", QVariant(320), true, 0));
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Height", QVariant(200), true, 0));
    // This set decides which features are saved. Both Width and Height were changed above, but
    // only Width is named, so only Width may appear in the file.
    m_grabber->SetParameterHistory(kCameraParameter, 0, QSet<QString>{"Width"});

    const QString path = m_dir.filePath("demo.fgprj");
    ASSERT_TRUE(project.save(path));
    EXPECT_EQ(project.filePath, path);
    EXPECT_FALSE(project.modified);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("Schema version").toInt(), 2);
    EXPECT_EQ(root.value("Files number").toInt(), 4);
    const QJsonObject cameras = root.value("Parameters").toObject().value("Cameras").toObject();
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(cameras.value("CameraKeyType").toInt(-1), 0);
    // Camera 1 has an entry too, although only camera 0 was opened. QJsonObject returns its keys
    // sorted, so the order is fixed.
    EXPECT_EQ(cameras.keys(), (QStringList{"0", "1", "CameraKeyType"}));
    const QJsonArray camera0 = cameras.value("0").toArray();
    ASSERT_EQ(camera0.size(), 2);  // Width only (Height is not kept), then the XML file
    const QJsonObject width = camera0.at(0).toObject().value("Width").toObject();
    EXPECT_EQ(width.value("type").toString(), QStringLiteral("int"));
    EXPECT_EQ(width.value("value").toInt(), 320);
    // Set as an absolute path, stored relative to the project file's folder, and made absolute
    // again on reading below. A project folder can thus be moved as a whole.
    EXPECT_EQ(camera0.at(1).toObject().value("Camera XML file").toString(), QStringLiteral("xml/camera0.xml"));
    EXPECT_EQ(cameras.value("1").toArray().at(0).toObject().value("Camera XML file").toString(), QString());
    EXPECT_TRUE(root.value("Parameters").toObject().value("Grabber").toArray().isEmpty());

    ProjectModel again(path);
    EXPECT_EQ(again.name, QStringLiteral("Demo"));
    EXPECT_EQ(again.filesNumber, 4);
    EXPECT_EQ(again.cameraXmlFiles[0], m_dir.filePath("xml/camera0.xml"));

    // The grabber applies the kept feature when it is opened with the file.
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "Width", QVariant(640), false, 0));
    ASSERT_TRUE(project.CloseGrabber());
    // Closing an already closed grabber must also report success.
    EXPECT_TRUE(project.CloseGrabber());
    ASSERT_TRUE(m_grabber->Open(path));
    bool retain = false;
    ASSERT_EQ(m_grabber->CamerasScan(retain, false), 2);
    // The camera has to be found and opened again after the close before its features can be read.
    ASSERT_TRUE(m_grabber->OpenCamera(0, QStringLiteral(VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml"), {}));
    EXPECT_EQ(m_grabber->GetParameter("Width", kCameraParameter, 0), QVariant(qlonglong(320)));
}

TEST_F(DemoProject, AnEnumerationIsKeptByItsEntryNameOrByItsNumber) {
    ProjectModel project{QString()};
    ASSERT_TRUE(project.SetGrabberModel(m_grabber.get()));
    // The entry's value, as the camera's description numbers it.
    ASSERT_TRUE(m_grabber->SetParameter(kCameraParameter, "AcquisitionMode", QVariant(qlonglong(0)), true, 0));
    const QVariant number = m_grabber->GetParameter("AcquisitionMode", kCameraParameter, 0);
    m_grabber->SetParameterHistory(kCameraParameter, 0, QSet<QString>{"AcquisitionMode"});
    const QString path = m_dir.filePath("enum.fgprj");
    // Saves and reads back the first record of camera 0. The naming setting takes effect at each
    // save, so two calls around a change of it give the two forms.
    auto keptValue = [&] {
        EXPECT_TRUE(project.save(path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonArray camera0 = QJsonDocument::fromJson(file.readAll())
                                       .object()["Parameters"].toObject()["Cameras"].toObject()["0"].toArray();
        return camera0.at(0).toObject().value("AcquisitionMode").toObject();
    };
    const QJsonObject byName = keptValue();
    EXPECT_EQ(byName.value("type").toString(), QStringLiteral("int"));
    // The type stays "int" even when the value is an entry name, so a reader has to look at the
    // value itself to tell the forms apart.
    ASSERT_TRUE(byName.value("value").isString());
    EXPECT_FALSE(byName.value("value").toString().isEmpty());
    SaveSetting<bool>(SettingDebug, QStringLiteral("SaveEnumsByName"), false);
    const QJsonObject byNumber = keptValue();
    // Put back straight after the save, because the setting outlives this test and others would
    // otherwise save by number.
    SaveSetting<bool>(SettingDebug, QStringLiteral("SaveEnumsByName"), true);
    EXPECT_EQ(byNumber.value("value").toVariant().toLongLong(), number.toLongLong());
    project.SetGrabberModel(nullptr);
}

TEST_F(DemoProject, TheProjectFollowsTheGrabbersSelectedCamera) {
    ProjectModel project{QString()};
    ASSERT_TRUE(project.SetGrabberModel(m_grabber.get()));
    m_grabber->GetParameterDefinitions();  // as the grabber's parameter page does
    // Created after the grabber is attached, so only later changes are counted.
    QSignalSpy selected(&project, &ProjectModel::SelectedCameraChanged);
    ASSERT_TRUE(m_grabber->OpenCamera(1, QStringLiteral(VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml"), {}));
    // The change reaches the project through the event loop and not within OpenCamera, so the test
    // has to wait for it.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return project.selectedCamera == 1; }));
    EXPECT_EQ(selected.count(), 1);
    // Selecting the camera that is already selected must not emit the signal again.
    project.SetSelectedCamera(1);
    EXPECT_EQ(selected.count(), 1);
    project.SetGrabberModel(nullptr);
}

// Two picture windows that open together each read a feature on behalf of
// their camera: the library moves the selector for each read, which chooses
// no camera, so the project keeps its camera and writes nothing back. Cameras
// chosen in a row (as on the grabber page) end at the last one, once, and the
// pages that follow the choice read that camera's features without moving it.
TEST_F(DemoProject, ReadsForACameraChooseNothingAndChoicesInARowEndAtTheLastOne) {
    // Camera 1 is opened before the project is attached, so the project has to pick up the current
    // selection on attaching, without a change to follow.
    ASSERT_TRUE(m_grabber->OpenCamera(1, QStringLiteral(VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml"), {}));
    ProjectModel project{QString()};
    ASSERT_TRUE(project.SetGrabberModel(m_grabber.get()));
    m_grabber->GetParameterDefinitions();
    ASSERT_EQ(project.selectedCamera, 1);
    // What a page that follows the selection does.
    QObject::connect(&project, &ProjectModel::SelectedCameraChanged, [&](int index) {
        m_grabber->GetParameter(QStringLiteral("Width"), kGrabberParameter, index);
    });
    QSignalSpy selected(&project, &ProjectModel::SelectedCameraChanged);
    // The index -1 names no camera, so looking at the selector doesn't move it.
    auto selector = [&] { return m_grabber->GetParameter(QStringLiteral("CameraSelector"), kGrabberParameter, -1).toInt(); };
    auto runPosted = [] {
        // Several rounds, because handling one posted event can post another.
        for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
    };
    // The first pass starts at camera 1 and ends there, so no change is signalled. The second also
    // starts at 1 but ends at 0, giving one signal.
    const int orders[][2] = {{0, 1}, {1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order[1]);
        selected.clear();
        const int before = project.selectedCamera;
        m_grabber->GetParameter(QStringLiteral("Width"), kGrabberParameter, order[0]);
        m_grabber->GetParameter(QStringLiteral("Width"), kGrabberParameter, order[1]);
        runPosted();
        EXPECT_EQ(selected.count(), 0) << "reads choose no camera";
        EXPECT_EQ(project.selectedCamera, before);
        // In the second pass the reads leave the selector at 0 while the project stays at 1. A
        // project that wrote its own camera back would show 1 here.
        EXPECT_EQ(selector(), order[1]) << "nothing written back";

        // Both choices are made before any event runs, so the project must act on the selector's
        // final value and not on each step.
        ASSERT_TRUE(m_grabber->SetParameter(kGrabberParameter, "CameraSelector", QVariant(order[0]), false, -1));
        ASSERT_TRUE(m_grabber->SetParameter(kGrabberParameter, "CameraSelector", QVariant(order[1]), false, -1));
        runPosted();
        EXPECT_EQ(selected.count(), before == order[1] ? 0 : 1) << "the last choice once, nothing echoed back";
        EXPECT_EQ(project.selectedCamera, order[1]);
        EXPECT_EQ(selector(), order[1]);
    }
    project.SetGrabberModel(nullptr);
}

}  // namespace
}  // namespace ProjectModel_test
