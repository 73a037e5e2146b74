#include "GuardFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VNMakeFolders.h"

namespace {

// The mode of every folder the guard makes: its user's alone.
constexpr mode_t kPrivateFolderMode = 0700;
// The guard's folder in the cache folder, in the home and (with the user id
// after it) in the temporary folder.
const char* const kCacheFolderName = "/zandrel";
const char* const kHomeFolderName = "/.zandrel";
const char* const kTemporaryFolderPrefix = "/zandrel-";
const char* const kRefusalSeparator = "; ";

QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Empty when `path` is a folder of this user that nobody else may enter;
// otherwise the reason.
QString privateFolderRefusal(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, errorText());
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user id %2, not to this user").arg(path).arg(info.st_uid);
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(path)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

// Who besides this user may own a folder that holds the guard's folder.
enum class Owners { ThisUser, ThisUserOrRoot };

// Empty when `path` is a folder of this user (or, as `owners` allows, of
// root) that no other user may write to, so that what this user makes in it
// stays its own; otherwise the reason.
QString closedFolderRefusal(const QString& path, Owners owners) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("%1: %2").arg(path, errorText());
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != ::geteuid() && !(owners == Owners::ThisUserOrRoot && info.st_uid == 0))
        return QStringLiteral("%1 belongs to user id %2, not to this user").arg(path).arg(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return QStringLiteral("%1 is writable by other users").arg(path);
    return QString();
}

// Empty when no other user can move `path` away or put another folder in its
// place: each folder above it is this user's or root's and closed to others'
// writes, or a sticky folder (as /tmp), where others move only what is
// theirs; otherwise the reason. A home open to others' writes or of another
// user is refused here as it is for the guard's folder in the home.
QString ancestorsRefusal(const QString& path) {
    QString folder = QDir::cleanPath(path);
    while (folder != QLatin1String("/")) {
        folder = QFileInfo(folder).path();
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
            return QStringLiteral("%1: %2").arg(folder, errorText());
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return QStringLiteral("%1 belongs to user id %2, not to this user").arg(folder).arg(info.st_uid);
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
            return QStringLiteral("%1 is writable by other users").arg(folder);
    }
    return QString();
}

// Empty when `path` stays where it is, by the path as written and by the one
// its symbolic links lead to (ancestorsRefusal); otherwise the reason.
QString pathRefusal(const QString& path) {
    const QString refusal = ancestorsRefusal(path);
    if (!refusal.isEmpty()) return refusal;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() || canonical == QDir::cleanPath(path) ? QString() : ancestorsRefusal(canonical);
}

// Makes `path` (and any missing folder above it) as this user's alone,
// whatever the umask; false with errno set when one cannot be made.
bool makePrivateFolders(const QString& path) {
    return VORN::MakeFolders(QFile::encodeName(QDir::cleanPath(path)).toStdString(), kPrivateFolderMode);
}

// Makes `path` a folder of this user that nobody else may enter (creating it
// when missing); empty when it is one, otherwise the reason.
QString ownPrivateFolderRefusal(const QString& path) {
    if (!makePrivateFolders(path)) return QStringLiteral("cannot create %1: %2").arg(path, errorText());
    return privateFolderRefusal(path);
}

QString runtimeFolderRefusal(const QString& runtime) {
    if (runtime.isEmpty()) return QStringLiteral("$XDG_RUNTIME_DIR is not set");
    if (!runtime.startsWith(QLatin1Char('/')))
        return QStringLiteral("$XDG_RUNTIME_DIR %1 is not an absolute path").arg(runtime);
    return privateFolderRefusal(runtime);
}

// The cache folder, made as the user's alone when missing, takes the guard's
// folder when only this user (or root) may write to it and no other user can
// move it away (with the guard's folder in it, so that a later start would
// make a new one and not find the running instance).
QString cacheFolderRefusal(const QString& cache) {
    if (!cache.startsWith(QLatin1Char('/')))
        return QStringLiteral("the cache folder %1 is not an absolute path").arg(cache);
    if (!makePrivateFolders(cache)) return QStringLiteral("cannot create %1: %2").arg(cache, errorText());
    QString refusal = closedFolderRefusal(cache, Owners::ThisUserOrRoot);
    if (refusal.isEmpty()) refusal = pathRefusal(cache);
    return refusal.isEmpty() ? ownPrivateFolderRefusal(cache + QLatin1String(kCacheFolderName)) : refusal;
}

// Empty when `home` is a home of this user's own: its folder, which no other
// user may write to; otherwise the reason.
QString homeRefusal(const QString& home) {
    if (!home.startsWith(QLatin1Char('/'))) return QStringLiteral("HOME %1 is not an absolute path").arg(home);
    const QString refusal = closedFolderRefusal(home, Owners::ThisUser);
    return refusal.isEmpty() ? refusal : QStringLiteral("no home of its own: ") + refusal;
}

QString refusedPlaces(const QStringList& refusals) {
    return QStringLiteral("no folder of this user alone for the guard: ") +
           refusals.join(QLatin1String(kRefusalSeparator));
}

}  // namespace

QString GuardFolder(QString* failure) {
    QStringList refusals;
    // The user's runtime folder, whatever the length of its path (a socket
    // path too long is reached through a short one).
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    QString refusal = runtimeFolderRefusal(runtime);
    if (refusal.isEmpty()) return runtime;
    refusals << refusal;
    // A folder of its own in the user's cache folder ...
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    refusal = cacheFolderRefusal(cache);
    if (refusal.isEmpty()) return cache + QLatin1String(kCacheFolderName);
    refusals << refusal;
    // ... else, for a user with a home of its own, one directly in that home,
    // which no other user can make or take either: such a user never falls
    // back to the temporary folder ...
    const QString home = QDir::homePath();
    refusal = homeRefusal(home);
    if (refusal.isEmpty()) {
        const QString own = home + QLatin1String(kHomeFolderName);
        refusal = ownPrivateFolderRefusal(own);
        if (refusal.isEmpty()) return own;
        *failure = refusedPlaces(refusals << refusal);
        return QString();
    }
    refusals << refusal;
    // ... and only a user without one takes a folder in the temporary
    // folder, whose name others may take first: it is used only when it is
    // this user's alone.
    const QString temporary = QDir::tempPath() + QLatin1String(kTemporaryFolderPrefix) + QString::number(::geteuid());
    refusal = ownPrivateFolderRefusal(temporary);
    if (refusal.isEmpty()) return temporary;
    *failure = refusedPlaces(refusals << refusal);
    return QString();
}
