/*
 * Checks and writes files under names the user chose. The functions that can fail return an empty
 * text on success and otherwise a reason, which UserFileWriteError turns into the full message.
 */
#include "UserFiles.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VNRegularFile.h"

namespace {

// Call it straight after the failed library call: any system call between the two may overwrite
// errno.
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

QString UserFolderRefusal(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("no file name");
    // A relative name is resolved against the current directory, so "out/a.bin" checks the folder
    // "out" there.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat info {};
    // stat follows links, so a symlink to a folder counts as a folder.
    if (::stat(folder.constData(), &info) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("not a folder");
    // The effective user's rights, the ones the writes run with: a folder on
    // a read-only mount is refused to root too.
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QString UserFileWriteError(const QString& path, const QString& reason) {
    // The two-argument arg() fills both places in one pass, so a "%2" within the path stays as it
    // is.
    return QStringLiteral("Cannot write '%1': %2").arg(path, reason);
}
