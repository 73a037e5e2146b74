/*
 * Copies bytes into a document and keeps a hex view showing them: each replace() within the data
 * emits documentChanged, on which the view hands the bytes to updateData.
 */
#include "QHexEditQuill.h"

#include <algorithm>
#include <cstring>

QHexDocument* QHexDocument::fromMemory(const QByteArray& bytes, QObject* parent) {
    auto* document = new QHexDocument(parent);
    document->m_data = QByteArray(bytes.constData(), bytes.size());  // never a wrap of the caller's buffer
    return document;
}

void QHexDocument::replace(qint64 offset, const QByteArray& bytes) {
    if (offset < 0 || offset >= m_data.size()) return;
    // With 8 bytes held, four bytes written at offset 6 change the last two and the rest is
    // dropped.
    const qint64 n = std::min<qint64>(bytes.size(), m_data.size() - offset);
    std::memcpy(m_data.data() + offset, bytes.constData(), static_cast<size_t>(n));
    emit documentChanged();
}

void QHexDocument::highlightBackRange(qint64 position, qint64 length, const QColor& colour) {
    m_highlights.append({position, length, colour, true});
}

void QHexDocument::highlightForeRange(qint64 position, qint64 length, const QColor& colour) {
    m_highlights.append({position, length, colour, false});
}

void QHexEditQuill::setDocument(QHexDocument* document) {
    // Deleting the old document also ends its connection, so its changes no longer reach the view.
    if (m_document) delete m_document;
    m_document = document;
    if (!document) return;
    document->setParent(this);
    setData(document->data());
    connect(document, &QHexDocument::documentChanged, this, [this] { updateData(m_document->data()); });
}
