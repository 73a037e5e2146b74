// A hexadecimal viewer and editor: an address column, the bytes in hex and
// an optional ASCII column over a byte store that copies only edited chunks,
// with change marks, undo and redo, selection and clipboard exchange in
// hexadecimal text. The logical scroll position is the byte at the top-left
// of the view; read-only views may turn mouse selection and the cursor off.
//     QHexEdit edit;
//     edit.setData(bytes);           // a new source: undo, offset, cursor reset
//     edit.replace(4, 'x');          // one undo step
//     edit.data();                   // the bytes with every edit
#ifndef VORNGUI_QHEXEDIT2_QHEXEDIT_H
#define VORNGUI_QHEXEDIT2_QHEXEDIT_H

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QPen>
#include <QTimer>

class QPainter;

// Forward declarations are enough here: Chunks and UndoStack are held only through pointers and
// QPainter is passed by reference, so code that includes this header does not depend on their
// definitions.
class Chunks;
class UndoStack;

// Of the properties, only data names a NOTIFY signal. A change of cursorPosition or overwriteMode
// must be followed by connecting to the class's own signals, since the meta-object links none to
// them. logicalScrollPosition has no WRITE, so setProperty() cannot move the view, and the byte
// separator is no property at all.
class QHexEdit : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool addressArea READ addressArea WRITE setAddressArea)
    Q_PROPERTY(QColor addressAreaColor READ addressAreaColor WRITE setAddressAreaColor)
    Q_PROPERTY(qint64 addressOffset READ addressOffset WRITE setAddressOffset)
    Q_PROPERTY(int addressWidth READ addressWidth WRITE setAddressWidth)
    Q_PROPERTY(bool asciiArea READ asciiArea WRITE setAsciiArea)
    Q_PROPERTY(int bytesPerLine READ bytesPerLine WRITE setBytesPerLine)
    Q_PROPERTY(qint64 cursorPosition READ cursorPosition WRITE setCursorPosition)
    Q_PROPERTY(QByteArray data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool hexCaps READ hexCaps WRITE setHexCaps)
    Q_PROPERTY(bool dynamicBytesPerLine READ dynamicBytesPerLine WRITE setDynamicBytesPerLine)
    Q_PROPERTY(bool highlighting READ highlighting WRITE setHighlighting)
    Q_PROPERTY(QColor highlightingColor READ highlightingColor WRITE setHighlightingColor)
    Q_PROPERTY(bool overwriteMode READ overwriteMode WRITE setOverwriteMode)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(qint64 logicalScrollPosition READ logicalScrollPosition)

public:
    explicit QHexEdit(QWidget* parent = nullptr);
    ~QHexEdit() override;

    // Data
    bool setData(QIODevice& device);
    QByteArray dataAt(qint64 pos, qint64 count = -1);
    bool write(QIODevice& device, qint64 pos = 0, qint64 count = -1);
    // Not const, like the searches and the other reading calls around it, so a const QHexEdit
    // reference cannot fetch bytes.
    QByteArray data();
    // New bytes in place of the old ones; undo, selection, cursor and view
    // stay.
    void updateData(const QByteArray& bytes);
    bool isModified() const { return m_modified; }

    // Editing, each an undo step
    void insert(qint64 pos, char ch);
    void insert(qint64 pos, const QByteArray& ba);
    void remove(qint64 pos, qint64 len = 1);
    void replace(qint64 pos, char ch);
    void replace(qint64 pos, qint64 len, const QByteArray& ba);

    qint64 indexOf(const QByteArray& ba, qint64 from);
    qint64 lastIndexOf(const QByteArray& ba, qint64 from);

    qint64 getSelectionBegin() const { return m_bSelectionBegin; }
    qint64 getSelectionEnd() const { return m_bSelectionEnd; }
    QString selectedData();
    QString toReadableString();
    QString selectionToReadableString();

    qint64 cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(qint64 position);
    void ensureVisible();
    qint64 logicalScrollPosition();
    QPoint logicalScrollPoint();
    void setLogicalScrollPosition(qint64 position);

    bool addressArea() const { return m_addressArea; }
    void setAddressArea(bool on);
    QColor addressAreaColor() const { return m_addressAreaColor; }
    void setAddressAreaColor(const QColor& color);
    qint64 addressOffset() const { return m_addressOffset; }
    void setAddressOffset(qint64 offset);
    int addressWidth() const;
    void setAddressWidth(int width);
    bool asciiArea() const { return m_asciiArea; }
    void setAsciiArea(bool on);
    int bytesPerLine() const { return m_bytesPerLine; }
    void setBytesPerLine(int count);
    bool hexCaps() const { return m_hexCaps; }
    void setHexCaps(bool on);
    bool dynamicBytesPerLine() const { return m_dynamicBytesPerLine; }
    void setDynamicBytesPerLine(bool on);
    bool highlighting() const { return m_highlighting; }
    void setHighlighting(bool on);
    // The brush is the only store of this colour; there is no separate colour field to keep in
    // step. selectionColor() works the same way.
    QColor highlightingColor() const { return m_brushHighlighted.color(); }
    void setHighlightingColor(const QColor& color);
    bool overwriteMode() const { return m_overwriteMode; }
    void setOverwriteMode(bool on);
    QColor selectionColor() const { return m_brushSelection.color(); }
    void setSelectionColor(const QColor& color);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    // Hides QWidget::setFont(), which is not virtual. A call through a QWidget pointer reaches the
    // base version and skips whatever this one does.
    void setFont(const QFont& font);
    // Only stores the character and asks for no repaint, so text already on screen keeps the old
    // separator until something else redraws it.
    void setByteSeparator(QChar separator) { m_byteSeparator = separator; }
    QChar byteSeparator() const { return m_byteSeparator; }
    // Stores the flag alone: turning it off neither clears a selection that exists nor repaints.
    // setWithCursorPosition() is just as passive.
    void setWithSelection(bool on) { m_withSelection = on; }
    void setWithCursorPosition(bool on) { m_withCursorPosition = on; }
    QString undoText() const;

public slots:
    // Shares its name with the QIODevice overload, so a connect() by member pointer has to pick
    // one with qOverload<const QByteArray&>. This is the overload that the data property writes
    // through.
    void setData(const QByteArray& ba);
    void redo();
    void undo();

signals:
    void currentAddressChanged(qint64 address);
    void currentSizeChanged(qint64 size);
    // Carries no bytes; a receiver that needs them calls data().
    void dataChanged();
    void overwriteModeChanged(bool state);
    void scrollPosChanged(QPoint ptScrollPos, QPoint ptLogicalScrollPos);

protected:
    // Qt calls this for Tab and Shift+Tab before keyPressEvent(). Returning false says that the
    // focus did not move and lets the key go on to keyPressEvent().
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // In a QAbstractScrollArea this event belongs to the viewport, so the painter has to be opened
    // on viewport(), not on this widget. Mouse positions are in viewport coordinates too.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private slots:
    void adjust();
    // The default argument lets signals with an int and signals without one both connect to this
    // slot.
    void dataChangedPrivate(int idx = 0);
    void refresh();
    void updateCursor();

private:
    void resetSelection();
    void resetSelection(qint64 pos);
    void setSelection(qint64 pos);
    // Returns qint64 because byte positions can pass the int limit of 2147483647, while pixel
    // coordinates stay int.
    qint64 cursorPositionAt(QPoint point);
    void init();
    void readBuffers();
    QString toReadable(const QByteArray& ba);
    void copySelection();
    void drawCursorCharacter(QPainter& painter, int offset);

    // The pixel metrics start at zero, so they must be computed before any code divides by a
    // character width or height.
    int m_pxCharWidth = 0, m_pxCharHeight = 0;
    int m_pxPosHexX = 0, m_pxPosAdrX = 0, m_pxPosAsciiX = 0;
    int m_pxGapAdr = 0, m_pxGapAdrHex = 0, m_pxGapHexAscii = 0;
    int m_pxCursorWidth = 0, m_pxSelectionSub = 0;
    int m_pxCursorX = 0, m_pxCursorY = 0;

    // Begin and end start out equal, which makes the initial range empty. Only these two have
    // getters; m_bSelectionInit stays internal.
    qint64 m_bSelectionBegin = 0, m_bSelectionEnd = 0, m_bSelectionInit = 0;
    qint64 m_bPosFirst = 0, m_bPosLast = 0, m_bPosCurrent = 0;

    bool m_addressArea = true;
    QColor m_addressAreaColor;
    int m_addressWidth = 4;
    bool m_asciiArea = true;
    qint64 m_addressOffset = 0;
    int m_bytesPerLine = 16;
    // Matches the default of 16 bytes per line: 16 * 2 digits plus 15 separators gives 47. The two
    // defaults have to change together.
    int m_hexCharsInLine = 47;
    bool m_highlighting = true;
    bool m_overwriteMode = true;
    // A default QBrush has the style NoBrush and fills nothing. Changing only its colour would
    // keep that style, so a visible brush needs a style as well.
    QBrush m_brushSelection;
    QPen m_penSelection;
    QBrush m_brushHighlighted;
    QPen m_penHighlighted;
    bool m_readOnly = false;
    bool m_hexCaps = false;
    bool m_dynamicBytesPerLine = false;
    QChar m_byteSeparator{' '};
    bool m_withSelection = true;
    bool m_withCursorPosition = true;

    bool m_editAreaIsAscii = false;
    int m_addrDigits = 0;
    bool m_blink = true;
    // A QBuffer is a QIODevice, so bytes in memory can be read in the same way as a file. Being a
    // member, it lives on after the call that fills it.
    QBuffer m_bData;
    // Has no initializer, unlike the plain fields around it, so the constructor must assign it
    // before anything reads it. The same holds for m_undoStack.
    Chunks* m_chunks;
    QTimer m_cursorTimer;
    qint64 m_cursorPosition = 0;
    QRect m_cursorRect;
    QByteArray m_data;
    QByteArray m_dataShown;
    QByteArray m_hexDataShown;
    QByteArray m_markedShown;
    qint64 m_lastEventSize = 0;
    // isModified() returns this flag as it stands, without comparing any bytes. No public setter
    // exists for it alone.
    bool m_modified = false;
    int m_rowsShown = 0;
    UndoStack* m_undoStack;
};

#endif
