// The file of a recording that grows while it records (one RAW file, an AVI
// video): a name that is no regular file (a symlink, FIFO, folder) is refused
// before anything is written, the frames go into a new file created beside
// it (never through a link) with the same extension, and that file is renamed
// to the chosen name when the recording ends. A file already at the name
// stays as it was until then.
#ifndef VORNGUI_PICTURE_RECORDINGFILE_H
#define VORNGUI_PICTURE_RECORDINGFILE_H

#include <QString>

class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Creates the new file for `target`: the reason when it cannot, empty
    // when it was created. An unfinished file of an earlier target goes.
    QString create(const QString& target);
    // The file being written and its open descriptor (-1 when none).
    QString workName() const { return m_work; }
    int descriptor() const { return m_fd; }
    // Renames the written file to the target: the reason when it cannot
    // (then the recording stays under workName()), empty when it was renamed.
    QString finish();
    // Removes the file being written, when there is one.
    void abandon();

private:
    void closeDescriptor();

    QString m_target;
    QString m_work;
    int m_fd = -1;
};

#endif
