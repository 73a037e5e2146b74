// A second hex view of a picture window's frames, over a document: the
// document holds a copy of the bytes, replace() changes them in place (the
// view stays where it is), and ranges can be marked with a back- or
// fore-ground colour.
//     auto* doc = QHexDocument::fromMemory(bytes);
//     quill->setDocument(doc);           // the view takes the document
//     doc->replace(0, nextFrameBytes);
#ifndef VORNGUI_QHEXEDIT2_QHEXEDITQUILL_H
#define VORNGUI_QHEXEDIT2_QHEXEDITQUILL_H

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QVector>

#include "QHexEdit.h"

class QHexDocument : public QObject {
    Q_OBJECT

public:
    struct Highlight {
        qint64 position;
        qint64 length;
        QColor colour;
        bool background;
    };

    static QHexDocument* fromMemory(const QByteArray& bytes, QObject* parent = nullptr);
    // Overwrites bytes from `offset` on; bytes beyond the end are dropped.
    void replace(qint64 offset, const QByteArray& bytes);
    void highlightBackRange(qint64 position, qint64 length, const QColor& colour);
    void highlightForeRange(qint64 position, qint64 length, const QColor& colour);
    const QByteArray& data() const { return m_data; }
    const QVector<Highlight>& highlights() const { return m_highlights; }

signals:
    void documentChanged();

private:
    explicit QHexDocument(QObject* parent) : QObject(parent) {}
    QByteArray m_data;
    QVector<Highlight> m_highlights;
};

class QHexEditQuill : public QHexEdit {
    Q_OBJECT

public:
    explicit QHexEditQuill(QWidget* parent = nullptr) : QHexEdit(parent) {}
    // Shows the document and follows its changes; the view owns it.
    void setDocument(QHexDocument* document);
    QHexDocument* document() const { return m_document; }

private:
    QHexDocument* m_document = nullptr;
};

#endif
