/*
 * Lays edited chunks over a read-only source device, so that large data need not be loaded. The
 * chunk list is sorted by position and its chunks do not overlap; what lies between them is read
 * from the source. Edits fetch their chunk through getChunkIndex(), change it and shift the
 * positions of the chunks behind it. Since a chunk replaces 4096 source bytes whatever its present
 * size, data() and getChunkIndex() sum up the size differences to turn an edited position into a
 * source position.
 */
#include "Chunks.h"

#include <limits>

namespace {
constexpr qint64 kChunkSize = 0x1000;
// Clears the low 12 bits, which rounds a position down to its chunk start: 0x1234 becomes 0x1000.
constexpr qint64 kChunkMask = ~(kChunkSize - 1);
constexpr qint64 kBufferSize = 0x10000;
}  // namespace

Chunks::Chunks(QObject* parent) : QObject(parent) {
    setIODevice(m_emptyBuffer);
}

Chunks::Chunks(QIODevice& device, QObject* parent) : QObject(parent) {
    setIODevice(device);
}

bool Chunks::setIODevice(QIODevice& device) {
    // Only the pointer is kept, so the device has to outlive its use here. It is opened once to
    // learn whether it is readable and how long it is; if that fails, the empty buffer takes its
    // place. Former edits are dropped in both cases.
    m_device = &device;
    const bool ok = m_device->open(QIODevice::ReadOnly);
    if (ok) {
        m_size = m_device->size();
        m_device->close();
    } else {
        m_device = &m_emptyBuffer;
        m_size = 0;
    }
    m_chunks.clear();
    m_pos = 0;
    return ok;
}

QByteArray Chunks::data(qint64 pos, qint64 maxSize, QByteArray* highlighted) {
    qint64 ioDelta = 0;
    int chunkIdx = 0;
    QByteArray buffer;
    if (highlighted) highlighted->clear();
    if (pos >= m_size) return buffer;
    // A negative or too large count means everything up to the end.
    if (maxSize < 0 || pos + maxSize > m_size) maxSize = m_size - pos;
    m_device->open(QIODevice::ReadOnly);
    while (maxSize > 0) {
        Chunk chunk;
        // With no chunk left, this limit lets the gap below reach to the end of the data. If the
        // last chunk was copied in this round, the gap test fails and the next round reads the
        // rest.
        chunk.absPos = std::numeric_limits<qint64>::max();
        bool chunksLoopOngoing = true;
        while (chunkIdx < m_chunks.size() && chunksLoopOngoing) {
            chunk = m_chunks[chunkIdx];
            if (chunk.absPos > pos) {
                chunksLoopOngoing = false;
            } else {
                ++chunkIdx;
                const qint64 chunkOfs = pos - chunk.absPos;
                // Zero or negative when the chunk ends before `pos`; nothing is copied then, but
                // its size difference still counts below.
                qint64 count = maxSize > chunk.data.size() - chunkOfs ? chunk.data.size() - chunkOfs : maxSize;
                if (count > 0) {
                    buffer += chunk.data.mid(int(chunkOfs), int(count));
                    maxSize -= count;
                    pos += count;
                    if (highlighted) *highlighted += chunk.dataChanged.mid(int(chunkOfs), int(count));
                }
                // A chunk grown to 4097 bytes adds -1, so position 4097 behind it is read from
                // source offset 4096.
                ioDelta += kChunkSize - chunk.data.size();
            }
        }
        if (maxSize > 0 && pos < chunk.absPos) {
            const qint64 byteCount = qMin(maxSize, chunk.absPos - pos);
            m_device->seek(pos + ioDelta);
            const QByteArray read = m_device->read(byteCount);
            buffer += read;
            if (highlighted) *highlighted += QByteArray(read.size(), char(0));
            pos += read.size();
            maxSize -= byteCount;
            if (read.size() < byteCount) break;  // the source ended early
        }
    }
    m_device->close();
    return buffer;
}

bool Chunks::write(QIODevice& device, qint64 pos, qint64 count) {
    if (count == -1) count = m_size;
    if (!device.open(QIODevice::WriteOnly)) return false;
    // Copies in pieces of 64 KiB, so the data is not held in memory as a whole. A file target must
    // not be the source itself, since opening it for writing empties it.
    for (qint64 idx = pos; idx < count; idx += kBufferSize) device.write(data(idx, kBufferSize));
    device.close();
    return true;
}

void Chunks::setDataChanged(qint64 pos, bool changed) {
    if (pos < 0 || pos >= m_size) return;
    // Fetches the chunk into the list if it is not there yet, even to clear a flag.
    const int idx = getChunkIndex(pos);
    const qint64 posInBa = pos - m_chunks[idx].absPos;
    m_chunks[idx].dataChanged[int(posInBa)] = char(changed);
}

bool Chunks::dataChanged(qint64 pos) {
    QByteArray highlighted;
    data(pos, 1, &highlighted);
    return !highlighted.isEmpty() && highlighted.at(0) != 0;
}

qint64 Chunks::indexOf(const QByteArray& pattern, qint64 from) {
    for (qint64 pos = from; pos < m_size && from >= 0; pos += kBufferSize) {
        // Reads pattern length minus one bytes beyond the step, so a match across the border is
        // found: for 3 bytes, one starting at 65535 still lies within the 65538 bytes read.
        const QByteArray buffer = data(pos, kBufferSize + pattern.size() - 1);
        const int found = buffer.indexOf(pattern);
        if (found >= 0) return pos + found;
    }
    return -1;
}

qint64 Chunks::lastIndexOf(const QByteArray& pattern, qint64 from) {
    for (qint64 pos = from; pos > 0 && pos <= m_size; pos -= kBufferSize) {
        // `from` is an exclusive end: a match has to end at or before it. The window starts
        // pattern length minus one bytes earlier than the step, for matches across the border.
        qint64 start = pos - kBufferSize - pattern.size() + 1;
        if (start < 0) start = 0;
        const QByteArray buffer = data(start, pos - start);
        const int found = buffer.lastIndexOf(pattern);
        if (found >= 0) return start + found;
    }
    return -1;
}

bool Chunks::insert(qint64 pos, char b) {
    if (pos < 0 || pos > m_size) return false;
    int idx;
    if (m_size == 0) {
        // Nothing to read: the first byte starts a chunk of its own.
        if (m_chunks.isEmpty()) m_chunks.append(Chunk());
        idx = 0;
    } else {
        // No byte lies at the end position, so an appended byte joins the chunk of the byte before
        // it.
        idx = pos == m_size ? getChunkIndex(pos - 1) : getChunkIndex(pos);
    }
    const qint64 posInBa = pos - m_chunks[idx].absPos;
    m_chunks[idx].data.insert(int(posInBa), b);
    m_chunks[idx].dataChanged.insert(int(posInBa), char(1));
    for (int i = idx + 1; i < m_chunks.size(); ++i) m_chunks[i].absPos += 1;
    m_size += 1;
    // The hex editor moves its cursor here after undo and redo.
    m_pos = pos;
    return true;
}

bool Chunks::overwrite(qint64 pos, char b) {
    if (pos < 0 || pos >= m_size) return false;
    const int idx = getChunkIndex(pos);
    const qint64 posInBa = pos - m_chunks[idx].absPos;
    m_chunks[idx].data[int(posInBa)] = b;
    m_chunks[idx].dataChanged[int(posInBa)] = char(1);
    m_pos = pos;
    return true;
}

bool Chunks::removeAt(qint64 pos) {
    if (pos < 0 || pos >= m_size) return false;
    const int idx = getChunkIndex(pos);
    const qint64 posInBa = pos - m_chunks[idx].absPos;
    // The chunk stays listed even when it runs empty, because its size still tells how many source
    // bytes it replaces.
    m_chunks[idx].data.remove(int(posInBa), 1);
    m_chunks[idx].dataChanged.remove(int(posInBa), 1);
    for (int i = idx + 1; i < m_chunks.size(); ++i) m_chunks[i].absPos -= 1;
    m_size -= 1;
    m_pos = pos;
    return true;
}

char Chunks::operator[](qint64 pos) {
    const QByteArray d = data(pos, 1);
    return d.isEmpty() ? char(0) : d.at(0);
}

int Chunks::getChunkIndex(qint64 absPos) {
    // A chunk that holds the position, else a new one read from the source.
    int insertIdx = 0;
    qint64 ioDelta = 0;
    for (int idx = 0; idx < m_chunks.size(); ++idx) {
        const Chunk& chunk = m_chunks[idx];
        if (absPos >= chunk.absPos && absPos < chunk.absPos + chunk.data.size()) return idx;
        if (absPos < chunk.absPos) {
            insertIdx = idx;
            break;
        }
        ioDelta += chunk.data.size() - kChunkSize;
        insertIdx = idx + 1;
    }
    Chunk newChunk;
    // The difference has the opposite sign of the one in data(). With a first chunk of 4097 bytes,
    // position 5000 is source position 4999; the read starts at 4096 and the new chunk gets
    // position 5000 - 903 = 4097, right behind the first.
    const qint64 readAbsPos = absPos - ioDelta;
    const qint64 readPos = readAbsPos & kChunkMask;
    m_device->open(QIODevice::ReadOnly);
    m_device->seek(readPos);
    newChunk.data = m_device->read(kChunkSize);
    m_device->close();
    newChunk.absPos = absPos - (readAbsPos - readPos);
    newChunk.dataChanged = QByteArray(newChunk.data.size(), char(0));
    // Inserting at the found index keeps the list sorted, which the searches rely on.
    m_chunks.insert(insertIdx, newChunk);
    return insertIdx;
}
