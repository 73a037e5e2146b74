#include "ProjectPoCXPSwitchOff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <json/json.h>

#include <memory>
#include <string>

#include "parameters/ConfigurationValues.h"

namespace {

const char kPoCXPManagementFeature[] = "PoCXPAutoActive";

enum class PoCXPEntry { None, KeepsOn, SwitchesOff, WrongType };

// What one grabber record does with the management; the value taken as the
// library takes a boolean feature's value (a boolean or an integer).
PoCXPEntry poCXPEntryOf(const Json::Value& record) {
    const Json::Value& value = record.isObject() ? record["value"] : record;
    if (value.isBool()) return value.asBool() ? PoCXPEntry::KeepsOn : PoCXPEntry::SwitchesOff;
    if (value.isInt64()) return value.asInt64() == 0 ? PoCXPEntry::SwitchesOff : PoCXPEntry::KeepsOn;
    return PoCXPEntry::WrongType;
}

struct ProjectReading {
    Json::Value root;
    std::string text;
    QString refusal;
    bool switchesOff = false;
};

// Reads the file strictly and looks at its grabber records.
ProjectReading readProjectForPoCXP(const QString& projectFile) {
    ProjectReading reading;
    const std::string path = QFile::encodeName(projectFile).toStdString();
    std::string error;
    if (!ReadValuesFile(path, &reading.root, &reading.text, &error)) {
        reading.refusal = QString::fromStdString(error);
        return reading;
    }
    // What the library refuses the whole file for when it opens the grabber.
    const std::string lacks = ValuesFileSectionsRefusal(reading.root, nullptr);
    if (!lacks.empty()) {
        reading.refusal = QString::fromStdString(path + ": " + lacks);
        return reading;
    }
    const Json::Value& parameters =
        reading.root.isObject() ? reading.root["Parameters"] : Json::Value::nullSingleton();
    const Json::Value& grabber = parameters.isObject() ? parameters["Grabber"] : Json::Value::nullSingleton();
    const auto look = [&](const Json::Value& set) {
        const Json::Value* record = set.find(kPoCXPManagementFeature, kPoCXPManagementFeature + sizeof kPoCXPManagementFeature - 1);
        if (record == nullptr) return;
        switch (poCXPEntryOf(*record)) {
        case PoCXPEntry::SwitchesOff: reading.switchesOff = true; break;
        case PoCXPEntry::WrongType:
            if (reading.refusal.isEmpty())
                reading.refusal = QString::fromStdString(
                    ValuesFilePlace(path, reading.text, record->isObject() ? (*record)["value"] : *record,
                                    "the value of \"PoCXPAutoActive\" is neither a boolean nor an integer"));
            break;
        default: break;
        }
    };
    if (grabber.isArray()) {
        for (const Json::Value& element : grabber)
            if (element.isObject()) look(element);
    } else if (grabber.isObject()) {
        look(grabber);
    }
    if (!reading.refusal.isEmpty()) reading.switchesOff = false;
    return reading;
}

bool switchingOffRecord(const Json::Value& element) {
    if (!element.isObject()) return false;
    const Json::Value* record = element.find(kPoCXPManagementFeature, kPoCXPManagementFeature + sizeof kPoCXPManagementFeature - 1);
    return record != nullptr && poCXPEntryOf(*record) == PoCXPEntry::SwitchesOff;
}

}  // namespace

bool ProjectSwitchesPoCXPManagementOff(const QString& projectFile, QString* refusal) {
    const ProjectReading reading = readProjectForPoCXP(projectFile);
    if (refusal != nullptr) *refusal = reading.refusal;
    return reading.switchesOff;
}

QString ProjectCopyKeepingPoCXPManagement(const QString& projectFile, const QString& folder) {
    ProjectReading reading = readProjectForPoCXP(projectFile);
    if (!reading.refusal.isEmpty() || !reading.root.isObject()) return QString();
    Json::Value& parameters = reading.root["Parameters"];
    if (parameters.isObject()) {
        Json::Value& grabber = parameters["Grabber"];
        if (grabber.isArray()) {
            Json::Value kept(Json::arrayValue);
            for (const Json::Value& element : grabber)
                if (!switchingOffRecord(element)) kept.append(element);
            grabber.swap(kept);
        } else if (switchingOffRecord(grabber)) {
            grabber.removeMember(kPoCXPManagementFeature);
        }
    }
    const QString copy = QDir(folder).filePath(QFileInfo(projectFile).fileName());
    // Never over the project itself.
    if (QFileInfo(copy).absoluteFilePath() == QFileInfo(projectFile).absoluteFilePath()) return QString();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "    ";
    const std::string text = Json::writeString(writer, reading.root);
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit() ? copy : QString();
}
