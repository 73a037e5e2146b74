// Files the user names in a save dialog: written only as regular files, by
// the library's regular-file writer (a new file beside the name, renamed into
// place), so that a symlink planted at the name is never followed, a FIFO
// never blocks the program and a folder is never touched. Each function gives
// the reason a file was not written, empty when it was.
#ifndef VORNGUI_USERFILES_H
#define VORNGUI_USERFILES_H

#include <QByteArray>
#include <QString>

#include <cstddef>

// Replaces the file at `path` with the `size` bytes at `data` as a whole; on
// failure nothing at `path` has changed.
QString SaveUserFile(const QString& path, const void* data, std::size_t size);
inline QString SaveUserFile(const QString& path, const QByteArray& bytes) {
    return SaveUserFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Why `path` cannot be written by SaveUserFile ("not a regular file" for a
// symlink, FIFO, folder or device there): empty when it can. Lets a saver
// refuse before it prepares what it would write.
QString UserFileRefusal(const QString& path);

// Why no file can be written into the folder that holds `path` (it is
// missing, is no folder, or the user may not create files in it): empty when
// one can. A name that does not exist yet is fine for a file, never for the
// folder it goes into.
QString UserFolderRefusal(const QString& path);

// The reason text of a failed write of the functions above for `path`:
// "Cannot write 'path': reason".
QString UserFileWriteError(const QString& path, const QString& reason);

#endif
