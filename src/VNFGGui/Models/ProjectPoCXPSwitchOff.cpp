#include "ProjectPoCXPSwitchOff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const char kPoCXPManagementFeature[] = "PoCXPAutoActive";

QJsonObject readProjectRoot(const QString& projectFile) {
    QFile file(projectFile);
    if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The entry's value switches the management off: false, 0 or "0".
bool switchesOff(const QJsonObject& element) {
    const QJsonValue entry = element.value(QLatin1String(kPoCXPManagementFeature));
    if (!entry.isObject()) return false;
    const QJsonValue value = entry.toObject().value(QStringLiteral("value"));
    if (value.isBool()) return !value.toBool();
    if (value.isDouble()) return value.toDouble() == 0.0;
    if (value.isString()) return value.toString().trimmed() == QLatin1String("0");
    return false;
}

QJsonArray grabberFeatures(const QJsonObject& root) {
    return root.value(QStringLiteral("Parameters")).toObject().value(QStringLiteral("Grabber")).toArray();
}

}  // namespace

bool ProjectSwitchesPoCXPManagementOff(const QString& projectFile) {
    for (const QJsonValue& element : grabberFeatures(readProjectRoot(projectFile)))
        if (switchesOff(element.toObject())) return true;
    return false;
}

QString ProjectCopyKeepingPoCXPManagement(const QString& projectFile, const QString& folder) {
    QJsonObject root = readProjectRoot(projectFile);
    QJsonArray kept;
    for (const QJsonValue& element : grabberFeatures(root))
        if (!switchesOff(element.toObject())) kept.append(element);
    QJsonObject parameters = root.value(QStringLiteral("Parameters")).toObject();
    parameters.insert(QStringLiteral("Grabber"), kept);
    root.insert(QStringLiteral("Parameters"), parameters);
    const QString copy = QDir(folder).filePath(QFileInfo(projectFile).fileName());
    // Never over the project itself.
    if (QFileInfo(copy).absoluteFilePath() == QFileInfo(projectFile).absoluteFilePath()) return QString();
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(QJsonDocument(root).toJson());
    return file.commit() ? copy : QString();
}
