/*
 * Reads and writes the register presets as one JSON object in the file
 * kDeviceRegistersPresetsFile. Loading turns every failure into an empty object, while saving
 * reports failure through its result and the log. A save goes to a temporary file first and
 * reaches the real name only on commit, so a failed save leaves the earlier presets as they were.
 * Both functions log the current directory before they touch the file.
 */
#include "DeviceRegistersPresets.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <sys/stat.h>

#include "VNLogger.h"

static VNPocoLogger* deviceRegistersPresetsLogger =
    InitLogger(nullptr, "DeviceRegistersPresets", VNLOG_LEVEL_INHERIT);

QJsonObject LoadDeviceRegistersPresets() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(deviceRegistersPresetsLogger, "LoadDeviceRegistersPresets",
                                            "[300]: currentPath: %s", QDir::currentPath().toUtf8().constData());
    QFile file(QString::fromLatin1(kDeviceRegistersPresetsFile));
    // A failed open is logged but does not return: the empty byte array below then gives an empty
    // object. Malformed JSON, or a root that is an array, ends the same way, so the caller cannot
    // tell these cases from a file without presets.
    if (!file.open(QIODevice::ReadOnly))
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(deviceRegistersPresetsLogger, "LoadDeviceRegistersPresets",
                                                "[304]: Couldn't open '%s' for reading", kDeviceRegistersPresetsFile);
    // Nothing read parses as no object.
    return QJsonDocument::fromJson(file.isOpen() ? file.readAll() : QByteArray()).object();
}

bool SaveDeviceRegistersPresets(const QJsonObject& presets) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(deviceRegistersPresetsLogger, "SaveDeviceRegistersPresets",
                                            "[313]: currentPath: %s", QDir::currentPath().toUtf8().constData());
    const QString name = QString::fromLatin1(kDeviceRegistersPresetsFile);
    // A save file writes a link's target; a link at the name is refused
    // instead. The save file then renames its new file over the name, which
    // replaces whatever stands there without following it.
    struct stat status {};
    // lstat looks at the name itself, where stat would follow the link. If it fails, as when no
    // file exists yet, the name counts as no link and the save goes on.
    const bool isLink = ::lstat(kDeviceRegistersPresetsFile, &status) == 0 && S_ISLNK(status.st_mode);
    QSaveFile file(name);
    if (isLink || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(deviceRegistersPresetsLogger, "SaveDeviceRegistersPresets",
                                                "[317]: Couldn't open '%s' for writing%s", kDeviceRegistersPresetsFile,
                                                isLink ? ": it is a symbolic link" : "");
        return false;
    }
    const QByteArray bytes = QJsonDocument(presets).toJson(QJsonDocument::Indented);
    // The order matters: commit runs only after all bytes were taken. When it is not reached, the
    // save file's destructor discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(deviceRegistersPresetsLogger, "SaveDeviceRegistersPresets",
                                                "[317]: Couldn't write '%s'", kDeviceRegistersPresetsFile);
        return false;
    }
    return true;
}
