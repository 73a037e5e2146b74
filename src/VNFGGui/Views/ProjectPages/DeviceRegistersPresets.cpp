#include "DeviceRegistersPresets.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "VNRegularFile.h"
#include "VNLogger.h"

// The grabber page's logger: "LogLevel.GrabberParametersForm" governs its tools' records too.
static VNPocoLogger* deviceRegistersPresetsLogger =
    InitLogger(nullptr, "GrabberParametersForm", VNLOG_LEVEL_INHERIT);

QJsonObject LoadDeviceRegistersPresets() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(deviceRegistersPresetsLogger, "LoadDeviceRegistersPresets",
                                            "[300]: currentPath: %s", QDir::currentPath().toUtf8().constData());
    // Only a regular file is read, never through a symbolic link: a FIFO in
    // the working folder would block the page for good.
    std::string text;
    if (!VORN::ReadRegularFile(kDeviceRegistersPresetsFile, &text, O_NOFOLLOW)) {
        const int failure = errno;
        // No file yet is the first run in this folder: no presets, no error.
        if (failure == ENOENT)
            VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(deviceRegistersPresetsLogger, "LoadDeviceRegistersPresets",
                                                          "[304]: No '%s' yet: no presets",
                                                          kDeviceRegistersPresetsFile);
        else
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(
                deviceRegistersPresetsLogger, "LoadDeviceRegistersPresets", "[304]: Couldn't open '%s' for reading: %s",
                kDeviceRegistersPresetsFile, failure == EINVAL ? "it is not a regular file" : std::strerror(failure));
    }
    // Nothing read parses as no object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

bool SaveDeviceRegistersPresets(const QJsonObject& presets) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(deviceRegistersPresetsLogger, "SaveDeviceRegistersPresets",
                                            "[313]: currentPath: %s", QDir::currentPath().toUtf8().constData());
    const QString name = QString::fromLatin1(kDeviceRegistersPresetsFile);
    // A save file writes a link's target; a link at the name is refused
    // instead. The save file then renames its new file over the name, which
    // replaces whatever stands there without following it.
    struct stat status {};
    const bool isLink = ::lstat(kDeviceRegistersPresetsFile, &status) == 0 && S_ISLNK(status.st_mode);
    QSaveFile file(name);
    if (isLink || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(deviceRegistersPresetsLogger, "SaveDeviceRegistersPresets",
                                                "[317]: Couldn't open '%s' for writing%s", kDeviceRegistersPresetsFile,
                                                isLink ? ": it is a symbolic link" : "");
        return false;
    }
    const QByteArray bytes = QJsonDocument(presets).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(deviceRegistersPresetsLogger, "SaveDeviceRegistersPresets",
                                                "[317]: Couldn't write '%s'", kDeviceRegistersPresetsFile);
        return false;
    }
    return true;
}
