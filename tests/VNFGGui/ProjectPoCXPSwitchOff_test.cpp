// A project file that switches power over CoaXPress management off: which
// entries do, and the copy that keeps the management, opened on the demo
// grabber.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "ProjectPoCXPSwitchOff.h"
#include "VNFGLib.h"

namespace ProjectPoCXPSwitchOff_test {
namespace {

QString WriteProject(const QString& path, const QByteArray& grabberFeatures) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"Schema version\": 2, \"Name\": \"P\", \"Parameters\": {\"Grabber\": [" + grabberFeatures +
               "], \"Cameras\": {\"CameraKeyType\": 0, \"0\": [{\"Width\": {\"type\": \"int\", \"value\": 64}}]}}}");
    return path;
}

TEST(ProjectPoCXPSwitchOff, OnlyAnEntryThatSwitchesTheManagementOffCountsAndTheCopyDropsOnlyIt) {
    QTemporaryDir dir;
    const QByteArray other = "{\"CameraSelector\": {\"type\": \"int\", \"value\": 1}}";
    struct Case {
        const char* what;
        QByteArray entry;
        bool off;
    };
    const Case cases[] = {
        {"false", "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": false}}", true},
        {"0", "{\"PoCXPAutoActive\": {\"type\": \"int\", \"value\": 0}}", true},
        {"true", "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": true}}", false},
        {"1", "{\"PoCXPAutoActive\": {\"type\": \"int\", \"value\": 1}}", false},
        {"another feature", "{\"PoCXPAuto\": {\"type\": \"bool\", \"value\": false}}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString project = WriteProject(dir.filePath("p.fgprj"), other + "," + c.entry);
        EXPECT_EQ(ProjectSwitchesPoCXPManagementOff(project), c.off);
        QTemporaryDir copyDir;
        const QString copy = ProjectCopyKeepingPoCXPManagement(project, copyDir.path());
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_FALSE(ProjectSwitchesPoCXPManagementOff(copy));
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject parameters = root["Parameters"].toObject();
        EXPECT_EQ(parameters["Grabber"].toArray().size(), c.off ? 1 : 2);
        EXPECT_EQ(parameters["Grabber"].toArray().at(0).toObject().keys(), QStringList{"CameraSelector"});
        EXPECT_EQ(parameters["Cameras"].toObject()["0"].toArray().size(), 1) << "the cameras' features stay";
        EXPECT_EQ(root["Name"].toString().toStdString(), "P");
    }
    QString refusal;
    EXPECT_FALSE(ProjectSwitchesPoCXPManagementOff(dir.filePath("missing.fgprj"), &refusal));
    EXPECT_TRUE(refusal.contains(dir.filePath("missing.fgprj"))) << refusal.toStdString();
    EXPECT_TRUE(ProjectCopyKeepingPoCXPManagement(dir.filePath("p.fgprj"), dir.filePath("no/folder")).isEmpty());
}

// Files that the library's strict reading refuses: refused whole, with the
// file and the place, and never taken as keeping the management on.
struct RefusedCase {
    const char* what;
    QByteArray text;
    const char* place;
};

const RefusedCase kRefusedFiles[] = {
    {"comment",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [\n"
     "// switched off\n{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": false}}]}}",
     "line 2, column 1"},
    {"comment between members",
     "{\"Schema version\": 2, // c\n\"Parameters\": {\"Grabber\": [\n"
     "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": false}}]}}",
     "line 1, column 23"},
    {"trailing text",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [\n"
     "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": false}}]}}\nx",
     "line 3, column 1"},
    {"null value",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [\n"
     "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": null}}]}}",
     "line 2, column "},
    {"no value",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [\n"
     "{\"PoCXPAutoActive\": {\"type\": \"bool\"}}]}}",
     "line 2, column 21"},
    {"text false",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [\n"
     "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": \"false\"}}]}}",
     "line 2, column 47"},
    {"duplicate key",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [\n"
     "{\"PoCXPAutoActive\": {\"value\": true, \"value\": false}}]}}",
     "line 2, column "},
};

TEST(ProjectPoCXPSwitchOff, AFileTheStrictReadingRefusesIsRefusedWholeWithItsPlace) {
    QTemporaryDir dir;
    for (const RefusedCase& c : kRefusedFiles) {
        SCOPED_TRACE(c.what);
        const QString project = dir.filePath("crafted.fgprj");
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        QString refusal;
        EXPECT_FALSE(ProjectSwitchesPoCXPManagementOff(project, &refusal));
        EXPECT_TRUE(refusal.startsWith(project + ": " + c.place)) << refusal.toStdString();
        QTemporaryDir copyDir;
        EXPECT_TRUE(ProjectCopyKeepingPoCXPManagement(project, copyDir.path()).isEmpty()) << "no copy of it either";
    }
}

// The features the library applied when it opened the grabber with a file.
QStringList AppliedFeatures(GrabberModel& grabber) {
    VORN::NodesHistory history;
    static_cast<VORN_ParameterModel&>(grabber).GetLoadedConfigurationParameters(history);
    QStringList names;
    for (auto it = history.begin(); it != history.end(); ++it) names << QString::fromUtf8(it->name.c_str());
    return names;
}

TEST(ProjectPoCXPSwitchOff, TheDemoGrabberOpenedWithTheCopyIsNotAskedToSwitchTheManagementOff) {
    GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
    unsigned count = 0;
    ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
    QTemporaryDir dir;
    const QString project = WriteProject(dir.filePath("off.fgprj"),
                                         "{\"CameraSelector\": {\"type\": \"int\", \"value\": 1}},"
                                         "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": false}}");
    EXPECT_TRUE(ProjectCopyKeepingPoCXPManagement(project, dir.path()).isEmpty()) << "never over the project itself";
    ASSERT_TRUE(ProjectSwitchesPoCXPManagementOff(project));
    QTemporaryDir copyDir;
    const QString copy = ProjectCopyKeepingPoCXPManagement(project, copyDir.path());
    ASSERT_FALSE(copy.isEmpty());

    auto grabber = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
    ASSERT_TRUE(grabber->Open(project));
    EXPECT_TRUE(AppliedFeatures(*grabber).contains("PoCXPAutoActive")) << AppliedFeatures(*grabber).join(',').toStdString();
    ASSERT_TRUE(grabber->Close());
    ASSERT_TRUE(grabber->Open(copy));
    const QStringList applied = AppliedFeatures(*grabber);
    EXPECT_FALSE(applied.contains("PoCXPAutoActive")) << applied.join(',').toStdString();
    EXPECT_TRUE(applied.contains("CameraSelector")) << applied.join(',').toStdString();
    ASSERT_TRUE(grabber->Close());

    // The library refuses what the program refuses: the grabber does not
    // open with such a file, and nothing of it is applied.
    for (const RefusedCase& c : kRefusedFiles) {
        SCOPED_TRACE(c.what);
        const QString crafted = dir.filePath("crafted.fgprj");
        QFile file(crafted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        EXPECT_FALSE(grabber->Open(crafted));
        EXPECT_FALSE(grabber->IsOpen());
    }
}

}  // namespace
}  // namespace ProjectPoCXPSwitchOff_test
