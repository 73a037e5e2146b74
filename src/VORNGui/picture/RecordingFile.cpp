#include "RecordingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>

#include "UserFiles.h"
#include "VNRegularFile.h"

namespace {

constexpr int kMaxWorkNameTries = 100;

// ".<base>.<pid>-<n>.<suffix>" in the target's folder: hidden while it is
// written, and with the target's extension, which the video writer chooses
// its container by.
QString workNameFor(const QString& target) {
    static std::atomic<unsigned> counter{0};
    const QFileInfo info(target);
    QString name = QStringLiteral(".%1.%2-%3").arg(info.completeBaseName()).arg(::getpid()).arg(counter.fetch_add(1));
    if (!info.suffix().isEmpty()) name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

QString systemReason() { return QString::fromLocal8Bit(VORN::RegularFileErrorText(errno)); }

}  // namespace

RecordingFile::~RecordingFile() { abandon(); }

QString RecordingFile::create(const QString& target) {
    abandon();
    const QString refusal = UserFileRefusal(target);
    if (!refusal.isEmpty()) return refusal;
    for (int attempt = 0; attempt < kMaxWorkNameTries; ++attempt) {
        const QString work = workNameFor(target);
        const int fd = ::open(QFile::encodeName(work).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        if (fd >= 0) {
            m_target = target;
            m_work = work;
            m_fd = fd;
            return QString();
        }
        if (errno != EEXIST) return systemReason();
    }
    return QStringLiteral("no new file could be created beside it");
}

QString RecordingFile::finish() {
    if (m_work.isEmpty()) return QString();
    closeDescriptor();
    // rename() replaces the name itself, never what a link there points at;
    // something else put there meanwhile is left as it is.
    QString reason = UserFileRefusal(m_target);
    if (reason.isEmpty() &&
        ::rename(QFile::encodeName(m_work).constData(), QFile::encodeName(m_target).constData()) != 0)
        reason = systemReason();
    if (!reason.isEmpty()) {
        reason += QStringLiteral(" (the recording is kept as '%1')").arg(m_work);
    }
    m_work.clear();
    m_target.clear();
    return reason;
}

void RecordingFile::abandon() {
    closeDescriptor();
    if (!m_work.isEmpty()) ::unlink(QFile::encodeName(m_work).constData());
    m_work.clear();
    m_target.clear();
}

void RecordingFile::closeDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
