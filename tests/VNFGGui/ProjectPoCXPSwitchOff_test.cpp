// A project file that switches power over CoaXPress management off: which
// writes do (values and selectors), the text that keeps the management, and
// the demo grabber opened with the program's one reading of the file.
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
#include "ProjectModel.h"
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

// The management's writes: a record's value or the selector the library
// writes before it, the feature or its register, by name or qualified.
struct SwitchCase {
    const char* what;
    QByteArray entry;
    bool off;
};

const SwitchCase kSwitchCases[] = {
    {"false", "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": false}}", true},
    {"0", "{\"PoCXPAutoActive\": {\"type\": \"int\", \"value\": 0}}", true},
    {"true", "{\"PoCXPAutoActive\": {\"type\": \"bool\", \"value\": true}}", false},
    {"1", "{\"PoCXPAutoActive\": {\"type\": \"int\", \"value\": 1}}", false},
    {"another feature", "{\"PoCXPAuto\": {\"type\": \"bool\", \"value\": false}}", false},
    {"qualified false", "{\"Cust::PoCXPAutoActive\": false}", true},
    {"selector 0", "{\"CameraDiscoveryDelay\": {\"value\": 400, \"Selector\": {\"name\": \"PoCXPAutoActive\", \"value\": 0}}}",
     true},
    {"selector 1", "{\"CameraDiscoveryDelay\": {\"value\": 400, \"Selector\": {\"name\": \"PoCXPAutoActive\", \"value\": 1}}}",
     false},
    {"register 1", "{\"PoCXPAutoActiveReg\": {\"type\": \"int\", \"value\": 1}}", true},
    {"register 4", "{\"PoCXPAutoActiveReg\": 4}", false},
    {"register 5", "{\"PoCXPAutoActiveReg\": 5}", false},
    {"register as selector",
     "{\"CameraDiscoveryDelay\": {\"value\": 400, \"Selector\": {\"name\": \"PoCXPAutoActiveReg\", \"value\": 1}}}", true},
};

TEST(ProjectPoCXPSwitchOff, EveryWriteThatSwitchesTheManagementOffCountsAndKeepingItDropsOnlyThose) {
    QTemporaryDir dir;
    const QByteArray other = "{\"CameraSelector\": {\"type\": \"int\", \"value\": 1}}";
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.what);
        const QString project = WriteProject(dir.filePath("p.fgprj"), other + "," + c.entry);
        const ProjectPoCXPSwitchOff reading(project);
        ASSERT_TRUE(reading.refusal().isEmpty()) << reading.refusal().toStdString();
        EXPECT_EQ(reading.switchesOff(), c.off);
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(reading.text(false), file.readAll().toStdString()) << "the file as read";
        const std::string kept = reading.text(true);
        const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(kept)).object();
        const QJsonObject parameters = root["Parameters"].toObject();
        EXPECT_EQ(parameters["Grabber"].toArray().size(), c.off ? 1 : 2);
        EXPECT_EQ(parameters["Grabber"].toArray().at(0).toObject().keys(), QStringList{"CameraSelector"});
        EXPECT_EQ(parameters["Cameras"].toObject()["0"].toArray().size(), 1) << "the cameras' features stay";
        EXPECT_EQ(root["Name"].toString().toStdString(), "P");
        // Read again, what is kept switches nothing off.
        const QString copy = dir.filePath("kept.fgprj");
        QFile written(copy);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write(kept.data(), static_cast<qint64>(kept.size()));
        written.close();
        EXPECT_FALSE(ProjectPoCXPSwitchOff(copy).switchesOff());
    }
    const ProjectPoCXPSwitchOff missing(dir.filePath("missing.fgprj"));
    EXPECT_TRUE(missing.refusal().contains(dir.filePath("missing.fgprj"))) << missing.refusal().toStdString();
    EXPECT_TRUE(missing.text(false).empty());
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
    // Deeper than the reader goes: it gives up with an exception.
    {"nested 5000 deep",
     "{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [" + QByteArray(5000, '[') + QByteArray(5000, ']') +
         "]}}",
     "the text cannot be read as JSON: Exceeded stackLimit"},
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
        const ProjectPoCXPSwitchOff reading(project);
        EXPECT_FALSE(reading.switchesOff());
        EXPECT_TRUE(reading.refusal().startsWith(project + ": " + c.place)) << reading.refusal().toStdString();
        EXPECT_TRUE(reading.text(false).empty() && reading.text(true).empty()) << "nothing of it is applied";
        // The project's own reading of its name and files refuses it too.
        ProjectModel model(project);
        EXPECT_TRUE(model.name.isEmpty());
    }
}

// The features the library applied when it opened the grabber with a file.
QStringList AppliedFeatures(GrabberModel& grabber) {
    VORN::NodesHistory history;
    static_cast<VORN_ParameterModel&>(grabber).GetLoadedConfigurationParameters(history);
    QStringList names;
    for (auto it = history.begin(); it != history.end(); ++it) {
        QString name = QString::fromUtf8(it->name.c_str());
        if (!it->selectorName.empty())
            name += QStringLiteral("[%1=%2]").arg(QString::fromUtf8(it->selectorName.c_str())).arg(it->selectorValue);
        names << name;
    }
    return names;
}

// The grabber opened with the program's reading: the file's writes as read,
// or, keeping the management, none of those that switch it off, also when
// the file changed after it was read.
TEST(ProjectPoCXPSwitchOff, TheDemoGrabberAppliesTheReadingTheUserWasAskedAbout) {
    GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
    unsigned count = 0;
    ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
    QTemporaryDir dir;
    const QString project = WriteProject(
        dir.filePath("off.fgprj"),
        "{\"CameraSelector\": {\"type\": \"int\", \"value\": 1}},"
        "{\"CameraDiscoveryDelay\": {\"value\": 400, \"Selector\": {\"name\": \"PoCXPAutoActive\", \"value\": 0}}},"
        "{\"CameraDiscoveryDelay\": {\"value\": 400, \"Selector\": {\"name\": \"PoCXPAutoActiveReg\", \"value\": 1}}}");
    const ProjectPoCXPSwitchOff reading(project);
    ASSERT_TRUE(reading.switchesOff());

    auto grabber = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
    ASSERT_TRUE(grabber->Open(QString()));
    const int64_t unmanaged = VNFG_GetGrabberValueInt(grabber->GetHandle(), "PoCXPAutoActiveReg");
    ASSERT_TRUE(grabber->Close());
    ASSERT_NE(unmanaged, 1);
    ASSERT_TRUE(grabber->Open(project, reading.text(false)));
    QStringList applied = AppliedFeatures(*grabber);
    EXPECT_TRUE(applied.contains("CameraDiscoveryDelay[PoCXPAutoActive=0]")) << applied.join(',').toStdString();
    EXPECT_TRUE(applied.contains("CameraDiscoveryDelay[PoCXPAutoActiveReg=1]")) << applied.join(',').toStdString();
    EXPECT_EQ(VNFG_GetGrabberValueInt(grabber->GetHandle(), "PoCXPAutoActiveReg"), 1);
    ASSERT_TRUE(grabber->Close());

    // The file replaced after the question was asked: the grabber gets what
    // the user was asked about.
    WriteProject(project, "{\"PoCXPAutoActive\": false}");
    ASSERT_TRUE(grabber->Open(project, reading.text(true)));
    applied = AppliedFeatures(*grabber);
    EXPECT_EQ(applied, QStringList{"CameraSelector"});
    EXPECT_EQ(VNFG_GetGrabberValueInt(grabber->GetHandle(), "PoCXPAutoActiveReg"), unmanaged)
        << "the management stays as it was";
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
