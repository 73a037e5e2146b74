#include "UserFiles.h"

#include <QFile>

#include <cerrno>

#include "VNRegularFile.h"

namespace {

QString lastRegularFileError() { return QString::fromLocal8Bit(VORN::RegularFileErrorText(errno)); }

}  // namespace

QString SaveUserFile(const QString& path, const void* data, std::size_t size) {
    if (path.isEmpty()) return QStringLiteral("no file name");
    const std::string name = QFile::encodeName(path).toStdString();
    if (VORN::ReplaceRegularFile(name, data, size)) return QString();
    return lastRegularFileError();
}

QString UserFileRefusal(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("no file name");
    if (VORN::RegularFileReplaceable(QFile::encodeName(path).toStdString())) return QString();
    return lastRegularFileError();
}

QString UserFileWriteError(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write '%1': %2").arg(path, reason);
}
