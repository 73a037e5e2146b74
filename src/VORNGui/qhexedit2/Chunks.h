// The byte store of the hex editor: reads its source device on demand and
// keeps copies only of the 4096-byte chunks that were edited, with one
// changed flag per byte. The source is opened read-only per access and never
// written.
#ifndef VORNGUI_QHEXEDIT2_CHUNKS_H
#define VORNGUI_QHEXEDIT2_CHUNKS_H

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>

struct Chunk {
    QByteArray data;
    QByteArray dataChanged;
    qint64 absPos = 0;
};

class Chunks : public QObject {
    Q_OBJECT

public:
    explicit Chunks(QObject* parent = nullptr);
    Chunks(QIODevice& device, QObject* parent);

    bool setIODevice(QIODevice& device);
    QByteArray data(qint64 pos = 0, qint64 maxSize = -1, QByteArray* highlighted = nullptr);
    bool write(QIODevice& device, qint64 pos = 0, qint64 count = -1);
    void setDataChanged(qint64 pos, bool dataChanged);
    bool dataChanged(qint64 pos);
    qint64 indexOf(const QByteArray& pattern, qint64 from);
    qint64 lastIndexOf(const QByteArray& pattern, qint64 from);
    bool insert(qint64 pos, char b);
    bool overwrite(qint64 pos, char b);
    bool removeAt(qint64 pos);
    char operator[](qint64 pos);
    qint64 pos() const { return m_pos; }
    qint64 size() const { return m_size; }
    // Copied chunks (for tests of the store's economy).
    int chunkCount() const { return m_chunks.size(); }
    qint64 chunkPosition(int i) const { return m_chunks.at(i).absPos; }

private:
    int getChunkIndex(qint64 absPos);

    QIODevice* m_device = nullptr;
    QBuffer m_emptyBuffer;
    QList<Chunk> m_chunks;
    qint64 m_pos = 0;
    qint64 m_size = 0;
};

#endif
