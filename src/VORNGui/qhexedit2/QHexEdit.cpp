/*
 * Shows the bytes of a Chunks store as address, hex and ASCII columns and edits them. Edits go
 * through the undo stack into the store; the stack's indexChanged signal then leads to adjust(),
 * which works out the layout, the scroll ranges and the visible bytes that paintEvent() draws.
 * Cursor positions count nibbles, two per byte, while selection bounds and store positions count
 * bytes. The vertical scroll bar counts rows, the horizontal one pixels.
 */
#include "QHexEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "Chunks.h"
#include "Commands.h"
#include "VNLogger.h"

// Its level key is "LogLevel.qhexedit", as for the rest of the hex editor.
static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "qhexedit", VNLOG_LEVEL_INHERIT);

namespace {
// Blank-padded to `width` characters.
QString qhexPadded(QString text, int width) {
    while (text.size() < width) text += QLatin1Char(' ');
    // Text that is already longer comes back uncut.
    return text;
}
}  // namespace

QHexEdit::QHexEdit(QWidget* parent) : QAbstractScrollArea(parent), m_chunks(new Chunks(this)) {
    // The stack works on the store, so the store has to exist first.
    m_undoStack = new UndoStack(m_chunks, this);
    // Sets the character sizes that adjust() needs, so it has to run before init().
    setFont(QFont(QStringLiteral("Monospace"), 10));
    m_addressAreaColor = palette().alternateBase().color();
    m_brushSelection = QBrush(palette().highlight().color());
    m_penSelection = QPen(Qt::white);
    m_brushHighlighted = QBrush(QColor(0xff, 0xff, 0x99, 0xff));
    m_penHighlighted = QPen(palette().windowText().color());
    connect(&m_cursorTimer, &QTimer::timeout, this, &QHexEdit::updateCursor);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &QHexEdit::adjust);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &QHexEdit::adjust);
    connect(m_undoStack, &QUndoStack::indexChanged, this, &QHexEdit::dataChangedPrivate);
    m_cursorTimer.setInterval(500);
    m_cursorTimer.start();
    // Comes last because it uses the undo stack, the scroll bars and the font sizes set up above.
    init();
}

QHexEdit::~QHexEdit() {
    // The undo stack and the scroll bars die with the children, after this
    // body: what they announce then must not reach a widget that is gone.
    m_cursorTimer.stop();
    disconnect(m_undoStack, nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    disconnect(horizontalScrollBar(), nullptr, this, nullptr);
}

// ---- properties ------------------------------------------------------------

void QHexEdit::setAddressArea(bool on) {
    // The hex and ASCII columns move when the address column comes or goes, so layout and cursor
    // are worked out again.
    m_addressArea = on;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setAddressAreaColor(const QColor& color) {
    m_addressAreaColor = color;
    viewport()->update();
}

void QHexEdit::setAddressOffset(qint64 offset) {
    // The offset is added to the addresses shown; positions in the data do not change with it.
    m_addressOffset = offset < 0 ? 0 : offset;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setAddressWidth(int width) {
    // A minimum only, as addressWidth() returns more digits when the offset needs them.
    m_addressWidth = width;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

// Counts the hex digits of the address offset by splitting it in halves. For 0x12345 the second
// test adds 4 and leaves 1, which passes no further test, so n is 5; with a set width of 4 the
// result is 5.
int QHexEdit::addressWidth() const {
    qint64 size = m_addressOffset;
    int n = 1;
    if (size > Q_INT64_C(0x100000000)) {
        n += 8;
        size /= Q_INT64_C(0x100000000);
    }
    if (size > 0x10000) {
        n += 4;
        size /= 0x10000;
    }
    if (size > 0x100) {
        n += 2;
        size /= 0x100;
    }
    if (size > 0x10) n += 1;
    return n > m_addressWidth ? n : m_addressWidth;
}

void QHexEdit::setAsciiArea(bool on) {
    // A cursor in the ASCII column goes back to the hex column, since its own column disappears.
    if (!on) m_editAreaIsAscii = false;
    m_asciiArea = on;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setBytesPerLine(int count) {
    // At least 1, because the count is a divisor throughout the layout.
    m_bytesPerLine = count < 1 ? 1 : count;
    // Two digits and a blank per byte, without the blank after the last one: 16 bytes take 47
    // characters.
    m_hexCharsInLine = m_bytesPerLine * 3 - 1;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setHexCaps(bool on) {
    if (m_hexCaps != on) {
        m_hexCaps = on;
        viewport()->update();
    }
}

void QHexEdit::setDynamicBytesPerLine(bool on) {
    m_dynamicBytesPerLine = on;
    // The handler does not use its event, so null is fine. Switching off keeps the count reached
    // last.
    resizeEvent(nullptr);
}

void QHexEdit::setHighlighting(bool on) {
    m_highlighting = on;
    viewport()->update();
}

void QHexEdit::setHighlightingColor(const QColor& color) {
    m_brushHighlighted = QBrush(color);
    m_penHighlighted = QPen(viewport()->palette().color(QPalette::WindowText));
    viewport()->update();
}

void QHexEdit::setOverwriteMode(bool on) {
    // The cursor's shape and its last allowed position follow with the next setCursorPosition(),
    // which the Insert key calls right after this.
    m_overwriteMode = on;
    emit overwriteModeChanged(on);
}

void QHexEdit::setSelectionColor(const QColor& color) {
    m_brushSelection = QBrush(color);
    m_penSelection = QPen(Qt::white);
    viewport()->update();
}

void QHexEdit::setReadOnly(bool on) {
    m_readOnly = on;
}

void QHexEdit::setFont(const QFont& font) {
    // Sizes are taken from one digit's width, so the columns line up only in a fixed-width font.
    QWidget::setFont(font);
    const QFontMetrics metrics(font);
    m_pxCharWidth = metrics.horizontalAdvance(QLatin1Char('2'));
    m_pxCharHeight = metrics.height();
    m_pxGapAdr = m_pxCharWidth / 2;
    m_pxGapAdrHex = m_pxCharWidth;
    m_pxGapHexAscii = 2 * m_pxCharWidth;
    m_pxCursorWidth = m_pxCharHeight / 7;
    m_pxSelectionSub = m_pxCharHeight / 5;
    viewport()->update();
}

QString QHexEdit::undoText() const {
    return m_undoStack->undoText();
}

// ---- data ------------------------------------------------------------------

void QHexEdit::setData(const QByteArray& ba) {
    m_data = ba;
    // QBuffer accepts new data only while it is closed, which holds because Chunks closes its
    // device after each access.
    m_bData.setData(m_data);
    setData(m_bData);
}

bool QHexEdit::setData(QIODevice& device) {
    // The store keeps a pointer to the device, so the caller must keep the device alive. When it
    // cannot be opened, the editor shows no data and the result is false.
    const bool ok = m_chunks->setIODevice(device);
    init();
    // Called directly because clearing a stack that is already empty need not signal anything, and
    // the new size still needs a new layout.
    dataChangedPrivate();
    return ok;
}

// Swaps the bytes but keeps cursor, selection, scroll position and undo steps, unlike setData().
// The scroll range and the last visible position are not worked out again, so this suits new bytes
// of the same length.
void QHexEdit::updateData(const QByteArray& bytes) {
    m_data = bytes;
    m_bData.setData(m_data);
    m_chunks->setIODevice(m_bData);
    readBuffers();
    emit dataChanged();
    viewport()->update();
}

QByteArray QHexEdit::dataAt(qint64 pos, qint64 count) {
    return m_chunks->data(pos, count);
}

bool QHexEdit::write(QIODevice& device, qint64 pos, qint64 count) {
    return m_chunks->write(device, pos, count);
}

QByteArray QHexEdit::data() {
    return m_chunks->data(0, -1);
}

void QHexEdit::insert(qint64 pos, char ch) {
    // The push changes the store and signals indexChanged, which updates layout and buffers;
    // refresh() then scrolls to the cursor. The other edit methods work alike, and a macro signals
    // once, at its end.
    m_undoStack->insert(pos, ch);
    refresh();
}

void QHexEdit::insert(qint64 pos, const QByteArray& ba) {
    m_undoStack->insert(pos, ba);
    refresh();
}

void QHexEdit::remove(qint64 pos, qint64 len) {
    m_undoStack->removeAt(pos, len);
    refresh();
}

void QHexEdit::replace(qint64 pos, char ch) {
    m_undoStack->overwrite(pos, ch);
    refresh();
}

void QHexEdit::replace(qint64 pos, qint64 len, const QByteArray& ba) {
    m_undoStack->overwrite(pos, int(len), ba);
    refresh();
}

void QHexEdit::undo() {
    m_undoStack->undo();
    // The store remembers the byte of its last edit; times 2 makes it a nibble position.
    setCursorPosition(m_chunks->pos() * 2);
    refresh();
}

void QHexEdit::redo() {
    m_undoStack->redo();
    setCursorPosition(m_chunks->pos() * 2);
    refresh();
}

qint64 QHexEdit::indexOf(const QByteArray& ba, qint64 from) {
    const qint64 pos = m_chunks->indexOf(ba, from);
    if (pos > -1) {
        const qint64 curPos = pos * 2;
        // The cursor goes behind the match. For 2 bytes found at byte 5 it stands at nibble 14,
        // and the selection covers bytes 5 and 6.
        setCursorPosition(curPos + ba.length() * 2);
        // Sets the fixed end of the selection, from which the next call extends it.
        resetSelection(curPos);
        setSelection(curPos + ba.length() * 2);
        ensureVisible();
    }
    return pos;
}

qint64 QHexEdit::lastIndexOf(const QByteArray& ba, qint64 from) {
    const qint64 pos = m_chunks->lastIndexOf(ba, from);
    if (pos > -1) {
        const qint64 curPos = pos * 2;
        // The cursor goes to the nibble before the match, 9 for a match at byte 5; at the start of
        // the data it is held at 0.
        setCursorPosition(curPos - 1);
        resetSelection(curPos);
        setSelection(curPos + ba.length() * 2);
        ensureVisible();
    }
    return pos;
}

QString QHexEdit::selectedData() {
    return QString::fromLatin1(
        m_chunks->data(getSelectionBegin(), getSelectionEnd() - getSelectionBegin()).toHex());
}

QString QHexEdit::toReadableString() {
    return toReadable(m_chunks->data());
}

QString QHexEdit::selectionToReadableString() {
    return toReadable(m_chunks->data(getSelectionBegin(), getSelectionEnd() - getSelectionBegin()));
}

QString QHexEdit::toReadable(const QByteArray& ba) {
    QString result;
    for (int i = 0; i < ba.size(); i += 16) {
        QString hex, ascii;
        for (int j = 0; j < 16 && i + j < ba.size(); ++j) {
            const uchar c = uchar(ba[i + j]);
            hex += QStringLiteral(" %1").arg(c, 2, 16, QLatin1Char('0'));
            ascii += (c >= 0x20 && c <= 0x7e) ? QLatin1Char(char(c)) : QLatin1Char('.');
        }
        // Padding to 48 characters, 3 for each of 16 bytes, keeps the text column aligned in a
        // short last line.
        result += QStringLiteral("%1").arg(m_addressOffset + i, addressWidth(), 16, QLatin1Char('0')) +
                  QLatin1Char(' ') + qhexPadded(hex, 48) + QStringLiteral("  ") + qhexPadded(ascii, 17) +
                  QLatin1Char('\n');
    }
    return result;
}

// ---- selection, cursor, scrolling ------------------------------------------

void QHexEdit::resetSelection() {
    // Collapses the selection to its fixed end, which itself stays.
    m_bSelectionBegin = m_bSelectionInit;
    m_bSelectionEnd = m_bSelectionInit;
}

void QHexEdit::resetSelection(qint64 pos) {
    // Takes a nibble position and stores a byte position, held within the data. All three
    // selection fields get it, so the selection is empty and later extends from here.
    pos = pos / 2;
    if (pos < 0) pos = 0;
    if (pos > m_chunks->size()) pos = m_chunks->size();
    m_bSelectionInit = m_bSelectionBegin = m_bSelectionEnd = pos;
}

void QHexEdit::setSelection(qint64 pos) {
    pos = pos / 2;
    if (pos < 0) pos = 0;
    if (pos > m_chunks->size()) pos = m_chunks->size();
    // The fixed end can become either bound, and the end bound is exclusive. With it at byte 10,
    // nibble 30 selects bytes 10 to 14 and nibble 8 selects bytes 4 to 9.
    if (pos >= m_bSelectionInit) {
        m_bSelectionEnd = pos;
        m_bSelectionBegin = m_bSelectionInit;
    } else {
        m_bSelectionBegin = pos;
        m_bSelectionEnd = m_bSelectionInit;
    }
}

void QHexEdit::setCursorPosition(qint64 position) {
    // The old rectangle is marked for repaint before it is replaced, otherwise the former cursor
    // would stay on screen.
    if (m_withCursorPosition) {
        m_blink = false;
        viewport()->update(m_cursorRect);
    }
    // Overwriting needs an existing nibble, while insert mode may stand one behind the last byte
    // to append.
    if (m_overwriteMode && position > m_chunks->size() * 2 - 1) position = m_chunks->size() * 2 - 1;
    if (!m_overwriteMode && position > m_chunks->size() * 2) position = m_chunks->size() * 2;
    // Comes after the upper limit, because empty data in overwrite mode gives -1 there.
    if (position < 0) position = 0;
    m_cursorPosition = position;
    m_bPosCurrent = position / 2;
    // The baseline of the cursor's row, counted from the first visible one.
    m_pxCursorY = int(((position / 2 - m_bPosFirst) / m_bytesPerLine + 1) * m_pxCharHeight);
    const int x = int(position % (2 * m_bytesPerLine));
    if (m_editAreaIsAscii) {
        m_pxCursorX = x / 2 * m_pxCharWidth + m_pxPosAsciiX;
        // A character covers a whole byte, so the position is rounded down to its first nibble.
        m_cursorPosition = position & ~qint64(1);
    } else {
        // Inverse of the reckoning in cursorPositionAt(). With 16 bytes per line, nibble 37 has x
        // = 5: byte 2, low digit, which is 7 characters right of the column's start.
        m_pxCursorX = (((x / 2) * 3) + (x % 2)) * m_pxCharWidth + m_pxPosHexX;
    }
    if (m_withCursorPosition) {
        // The cursor's coordinates count from the unscrolled left edge, so the scroll value is
        // taken off. Overwrite mode gets a flat line below the character, insert mode an upright
        // bar before it.
        const int o = horizontalScrollBar()->value();
        if (m_overwriteMode)
            m_cursorRect = QRect(m_pxCursorX - o, m_pxCursorY + m_pxCursorWidth, m_pxCharWidth, m_pxCursorWidth);
        else
            m_cursorRect = QRect(m_pxCursorX - o, m_pxCursorY - m_pxCharHeight + 4, m_pxCursorWidth, m_pxCharHeight);
        m_blink = true;
        viewport()->update(m_cursorRect);
    }
    emit currentAddressChanged(m_bPosCurrent);
}

// Besides returning the nibble, or -1 outside both columns, this switches the active column to the
// one that was hit. The result may lie behind the data; setCursorPosition() limits it.
qint64 QHexEdit::cursorPositionAt(QPoint pos) {
    qint64 result = -1;
    const int posX = pos.x() + horizontalScrollBar()->value();
    const int posY = pos.y() - 3;
    if (posX >= m_pxPosHexX && posX < m_pxPosHexX + (1 + m_hexCharsInLine) * m_pxCharWidth) {
        m_editAreaIsAscii = false;
        const int x = (posX - m_pxPosHexX) / m_pxCharWidth;
        // x / 3 takes out the blanks: character 7 is nibble 5. A hit on a blank counts as the next
        // byte, so character 2 gives nibble 2.
        result = m_bPosFirst * 2 + (x - x / 3) + (posY / m_pxCharHeight) * 2 * m_bytesPerLine;
    } else if (m_asciiArea && posX >= m_pxPosAsciiX &&
               posX < m_pxPosAsciiX + (1 + m_bytesPerLine) * m_pxCharWidth) {
        m_editAreaIsAscii = true;
        // Gives two steps per character; setCursorPosition() rounds to the byte.
        const int x = 2 * (posX - m_pxPosAsciiX) / m_pxCharWidth;
        result = m_bPosFirst * 2 + x + (posY / m_pxCharHeight) * 2 * m_bytesPerLine;
    }
    return result;
}

void QHexEdit::ensureVisible() {
    // A cursor above the view brings its row to the top, one below it to the bottom: with 20 rows
    // shown, row 30 gives the scroll value 11. Each change of a scroll bar runs adjust() before
    // the next test.
    if (m_cursorPosition < m_bPosFirst * 2)
        verticalScrollBar()->setValue(int(m_cursorPosition / 2 / m_bytesPerLine));
    if (m_cursorPosition > (m_bPosFirst + (m_rowsShown - 1) * m_bytesPerLine) * 2)
        verticalScrollBar()->setValue(int(m_cursorPosition / 2 / m_bytesPerLine) - m_rowsShown + 1);
    if (m_pxCursorX < horizontalScrollBar()->value()) horizontalScrollBar()->setValue(m_pxCursorX);
    if (m_pxCursorX + m_pxCharWidth > horizontalScrollBar()->value() + viewport()->width())
        horizontalScrollBar()->setValue(m_pxCursorX + m_pxCharWidth - viewport()->width());
    viewport()->update();
}

qint64 QHexEdit::logicalScrollPosition() {
    // cursorPositionAt() may change the active column, so it is saved and put back.
    const bool ascii = m_editAreaIsAscii;
    // Probes the left end of the hex column, or the left edge of the view once the column has been
    // scrolled past it.
    qint64 nibble = cursorPositionAt(QPoint(qMax(0, m_pxPosHexX - horizontalScrollBar()->value()), 0));
    m_editAreaIsAscii = ascii;
    const qint64 last = m_overwriteMode ? m_chunks->size() * 2 - 1 : m_chunks->size() * 2;
    if (nibble >= m_chunks->size() * 2) nibble = last;
    // Without data, or with no column hit, the nibble is -1 and the result 0.
    const qint64 result = qMax<qint64>(nibble, 0) / 2;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[265]: Returning %ld", long(result));
    return result;
}

QPoint QHexEdit::logicalScrollPoint() {
    const qint64 position = logicalScrollPosition();
    // The byte's column and row: with 16 bytes per line, byte 35 gives 3 and 2.
    const QPoint point(int(position % m_bytesPerLine), int(position / m_bytesPerLine));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[273]: Returning %d:%d", point.x(),
                                            point.y());
    return point;
}

void QHexEdit::setLogicalScrollPosition(qint64 position) {
    const int row = int(position / m_bytesPerLine);
    const int column = int(position % m_bytesPerLine);
    // Three characters per byte, in pixels: byte 35 at 16 bytes per line scrolls 9 characters to
    // the right and 2 rows down. The scroll bars limit both values to their ranges.
    const int h = column == 0 ? 0 : column * m_pxCharWidth * 3;
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(row);
    viewport()->update();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
        VNLOG_FILE_LOGGER, __FUNCTION__,
        "[296]: Position %ld, set scrollBars to %d:%d (_bytesPerLine %d).... verification: %d:%d", long(position), h,
        row, m_bytesPerLine, horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// ---- layout and painting ---------------------------------------------------

void QHexEdit::init() {
    // The old commands refer to bytes that are no longer there.
    m_undoStack->clear();
    // Also runs adjust(). Since setData() comes through here, an address offset has to be set
    // after the data.
    setAddressOffset(0);
    resetSelection(0);
    setCursorPosition(0);
    verticalScrollBar()->setValue(0);
    m_modified = false;
}

// The one place that derives the layout from font, view size, data size and scroll bars. It runs
// after each change of these that the widget handles, and the painting and cursor code rely on its
// results.
void QHexEdit::adjust() {
    m_addrDigits = addressWidth();
    if (m_addressArea)
        m_pxPosHexX = m_pxGapAdr + m_addrDigits * m_pxCharWidth + m_pxGapAdrHex;
    else
        m_pxPosHexX = m_pxGapAdrHex;
    m_pxPosAdrX = m_pxGapAdr;
    m_pxPosAsciiX = m_pxPosHexX + m_hexCharsInLine * m_pxCharWidth + m_pxGapHexAscii;

    int pxWidth = m_pxPosAsciiX;
    if (m_asciiArea) pxWidth += m_bytesPerLine * m_pxCharWidth;
    // When everything fits, the maximum turns negative and Qt keeps 0 as the single value.
    horizontalScrollBar()->setRange(0, pxWidth - viewport()->width());
    horizontalScrollBar()->setPageStep(viewport()->width());

    m_rowsShown = (viewport()->height() - 4) / qMax(m_pxCharHeight, 1);
    // One line more than the full ones, so that 32 bytes at 16 per line give 3 lines and the
    // position behind the last byte has a row.
    const int lineCount = int(m_chunks->size() / m_bytesPerLine) + 1;
    verticalScrollBar()->setRange(0, lineCount - m_rowsShown);
    verticalScrollBar()->setPageStep(m_rowsShown);

    // Read only now, because setRange() may have pulled the value back into the range and run this
    // method again through valueChanged.
    const int value = verticalScrollBar()->value();
    m_bPosFirst = qint64(value) * m_bytesPerLine;
    m_bPosLast = m_bPosFirst + qint64(m_rowsShown * m_bytesPerLine) - 1;
    // The last visible byte, inclusive; it is -1 when there is no data.
    if (m_bPosLast >= m_chunks->size()) m_bPosLast = m_chunks->size() - 1;
    readBuffers();
    // The cursor's pixel position depends on the first visible byte and the column starts, both
    // possibly new.
    setCursorPosition(m_cursorPosition);
    emit scrollPosChanged(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), logicalScrollPoint());
}

void QHexEdit::dataChangedPrivate(int) {
    // Undoing back to the first step makes the data unmodified again.
    m_modified = m_undoStack->index() != 0;
    adjust();
    emit dataChanged();
}

void QHexEdit::refresh() {
    // Scrolling comes first, as it may change which bytes have to be read.
    ensureVisible();
    readBuffers();
}

void QHexEdit::readBuffers() {
    // Reads one line beyond the last full row, for the row cut off at the lower edge. The changed
    // flags come back in the same length, so one index serves both arrays.
    m_dataShown = m_chunks->data(m_bPosFirst, m_bPosLast - m_bPosFirst + m_bytesPerLine + 1, &m_markedShown);
    // Two digits per byte, so the digits of byte i start at 2 * i.
    m_hexDataShown = m_dataShown.toHex();
    if (m_hexCaps) m_hexDataShown = m_hexDataShown.toUpper();
}

void QHexEdit::updateCursor() {
    m_blink = !m_blink;
    // Limited to the cursor's rectangle, by which paintEvent() recognises a mere blink.
    viewport()->update(m_cursorRect);
}

void QHexEdit::resizeEvent(QResizeEvent*) {
    if (m_dynamicBytesPerLine) {
        int pxFixGaps = 0;
        if (m_addressArea) pxFixGaps = addressWidth() * m_pxCharWidth + m_pxGapAdr;
        pxFixGaps += m_pxGapAdrHex;
        if (m_asciiArea) pxFixGaps += m_pxGapHexAscii;
        const int charWidth = (viewport()->width() - pxFixGaps) / qMax(m_pxCharWidth, 1);
        // A byte takes 3 characters, or 4 with its ASCII character; the 1 added stands for the
        // blank missing after the last byte. With 63 characters left and ASCII on, 64 / 4 gives 16
        // bytes: 47 hex characters and 16 of text.
        const int bytes = qMax(1, (charWidth + 1) / (m_asciiArea ? 4 : 3));
        m_bytesPerLine = bytes;
        m_hexCharsInLine = bytes * 3 - 1;
    }
    adjust();
}

void QHexEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int o = horizontalScrollBar()->value();
    // A blink skips the full drawing and goes straight to the cursor part below.
    if (event->rect() != m_cursorRect) {
        const int pxOfsX = o;
        const int pxPosStartY = m_pxCharHeight;
        painter.fillRect(event->rect(), viewport()->palette().color(QPalette::Base));
        if (m_addressArea)
            painter.fillRect(QRect(-pxOfsX, event->rect().top(), m_pxPosHexX - m_pxGapAdrHex / 2, height()),
                             m_addressAreaColor);
        if (m_asciiArea) {
            const int linePos = m_pxPosAsciiX - (m_pxGapHexAscii / 2);
            painter.setPen(Qt::gray);
            painter.drawLine(linePos - pxOfsX, event->rect().top(), linePos - pxOfsX, height());
        }
        painter.setPen(viewport()->palette().color(QPalette::WindowText));
        if (m_addressArea) {
            // Includes the row begun behind a full last line, so the address of the next byte to
            // append shows too.
            for (int row = 0, pxPosY = m_pxCharHeight; row <= (m_dataShown.size() / m_bytesPerLine);
                 ++row, pxPosY += m_pxCharHeight) {
                const QString address = QStringLiteral("%1").arg(m_bPosFirst + row * m_bytesPerLine + m_addressOffset,
                                                                 m_addrDigits, 16, QLatin1Char('0'));
                painter.drawText(m_pxPosAdrX - pxOfsX, pxPosY, address);
            }
        }
        // Goes one row beyond the full ones, for the row cut off at the lower edge.
        for (int row = 0, pxPosY = pxPosStartY; row <= m_rowsShown; ++row, pxPosY += m_pxCharHeight) {
            int pxPosX = m_pxPosHexX - pxOfsX;
            int pxPosAsciiX2 = m_pxPosAsciiX - pxOfsX;
            const qint64 bPosLine = qint64(row) * m_bytesPerLine;
            for (int colIdx = 0; bPosLine + colIdx < m_dataShown.size() && colIdx < m_bytesPerLine; ++colIdx) {
                QColor c = viewport()->palette().color(QPalette::Base);
                painter.setPen(viewport()->palette().color(QPalette::WindowText));
                // Position in the whole data, to compare with the selection; minus the first
                // visible byte it is the index into the buffers.
                const qint64 posBa = m_bPosFirst + bPosLine + colIdx;
                // The selection's colours win over the mark of a changed byte.
                if (getSelectionBegin() <= posBa && getSelectionEnd() > posBa) {
                    c = m_brushSelection.color();
                    painter.setPen(m_penSelection);
                } else if (m_highlighting && m_markedShown.at(int(posBa - m_bPosFirst))) {
                    c = m_brushHighlighted.color();
                    painter.setPen(m_penHighlighted);
                }
                QRect r;
                // From the second byte on, the cell includes the blank before it, so a run of
                // selected bytes shows as one unbroken band.
                if (colIdx == 0)
                    r.setRect(pxPosX, pxPosY - m_pxCharHeight + m_pxSelectionSub, 2 * m_pxCharWidth, m_pxCharHeight);
                else
                    r.setRect(pxPosX - m_pxCharWidth, pxPosY - m_pxCharHeight + m_pxSelectionSub, 3 * m_pxCharWidth,
                              m_pxCharHeight);
                if (r.intersects(event->rect())) {
                    painter.fillRect(r, c);
                    const QString hex = QString::fromLatin1(m_hexDataShown.mid(int((bPosLine + colIdx) * 2), 2));
                    painter.drawText(pxPosX, pxPosY, hex);
                }
                // Advances outside the test above, as skipped cells take their room too.
                pxPosX += 3 * m_pxCharWidth;
                if (m_asciiArea) {
                    const uchar ch = uchar(m_dataShown.at(int(bPosLine + colIdx)));
                    const QChar shown = (ch < 0x20 || ch > 0x7e) ? QLatin1Char('.') : QLatin1Char(char(ch));
                    r.setRect(pxPosAsciiX2, pxPosY - m_pxCharHeight + m_pxSelectionSub, m_pxCharWidth, m_pxCharHeight);
                    painter.fillRect(r, c);
                    painter.drawText(pxPosAsciiX2, pxPosY, QString(shown));
                    pxPosAsciiX2 += m_pxCharWidth;
                }
            }
        }
        painter.setPen(viewport()->palette().color(QPalette::WindowText));
    }
    if (m_withCursorPosition && m_bPosCurrent >= m_bPosFirst && m_bPosCurrent <= m_bPosLast) {
        // A read-only editor shows a steady block, with or without the focus; an editable one
        // blinks and needs the focus.
        if (m_readOnly) {
            painter.fillRect(QRect(m_pxCursorX - o, m_pxCursorY - m_pxCharHeight + m_pxSelectionSub, m_pxCharWidth,
                                   m_pxCharHeight),
                             viewport()->palette().dark().color());
        } else if (m_blink && hasFocus()) {
            painter.fillRect(m_cursorRect, viewport()->palette().color(QPalette::WindowText));
        }
        drawCursorCharacter(painter, o);
    }
    // The size is compared while painting, so several edits before one repaint are announced once.
    if (m_lastEventSize != m_chunks->size()) {
        m_lastEventSize = m_chunks->size();
        emit currentSizeChanged(m_lastEventSize);
    }
}

// The character under the cursor is drawn again over the cursor's mark, so
// that the cell marked (filled dark when read-only, or crossed by the bar in
// insert mode) still shows its digit or character.
void QHexEdit::drawCursorCharacter(QPainter& painter, int offset) {
    const qint64 index = m_bPosCurrent - m_bPosFirst;
    if (index < 0 || index >= m_dataShown.size()) return;  // behind the last byte
    QString shown;
    if (m_editAreaIsAscii) {
        const uchar ch = uchar(m_dataShown.at(int(index)));
        shown = (ch < 0x20 || ch > 0x7e) ? QStringLiteral(".") : QString(QLatin1Char(char(ch)));
    } else {
        // One digit per nibble, so the difference is the index itself: with first byte 16 and
        // cursor 37, digit 5, the low one of the third byte shown.
        shown = QString::fromLatin1(m_hexDataShown.mid(int(m_cursorPosition - 2 * m_bPosFirst), 1));
    }
    painter.setPen(viewport()->palette().color(QPalette::WindowText));
    painter.drawText(m_pxCursorX - offset, m_pxCursorY, shown);
}

// ---- input -----------------------------------------------------------------

void QHexEdit::mousePressEvent(QMouseEvent* event) {
    m_blink = false;
    viewport()->update();
    const qint64 cPos = cursorPositionAt(event->pos());
    if (cPos >= 0) {
        // The right button moves the cursor but leaves the selection as it is.
        if (event->button() != Qt::RightButton) resetSelection(cPos);
        setCursorPosition(cPos);
    }
}

void QHexEdit::mouseMoveEvent(QMouseEvent* event) {
    m_blink = false;
    viewport()->update();
    const qint64 actPos = cursorPositionAt(event->pos());
    if (actPos >= 0) {
        setCursorPosition(actPos);
        // Extends from the fixed end that the press set.
        if (m_withSelection) setSelection(actPos);
    }
}

bool QHexEdit::focusNextPrevChild(bool next) {
    // False keeps the focus here, so the key reaches keyPressEvent(), which changes the column:
    // Tab leaves hex for ASCII, Backtab goes back. In the other direction the focus leaves the
    // widget as usual.
    if (m_addressArea && ((next && !m_editAreaIsAscii) || (!next && m_editAreaIsAscii))) return false;
    return QWidget::focusNextPrevChild(next);
}

void QHexEdit::copySelection() {
    QByteArray ba = m_chunks->data(getSelectionBegin(), getSelectionEnd() - getSelectionBegin()).toHex();
    // Breaks the text after 32 digits, that is 16 bytes. The step of 33 counts the line break just
    // inserted: 80 digits get breaks at 32 and 65.
    for (int idx = 32; idx < ba.size(); idx += 33) ba.insert(idx, "\n");
    QApplication::clipboard()->setText(QString::fromLatin1(ba));
}

void QHexEdit::keyPressEvent(QKeyEvent* event) {
    // Line and page lengths are in nibbles, like the cursor position.
    const qint64 line = 2 * qint64(m_bytesPerLine);
    // In the ASCII column a step is a whole byte.
    const int step = m_editAreaIsAscii ? 2 : 1;
    // The cursor moves first, because setCursorPosition() limits the position and the selection
    // has to start from the limited one.
    auto move = [this](qint64 pos) {
        setCursorPosition(pos);
        resetSelection(m_cursorPosition);
    };
    // Leaves the fixed end alone, so the selection grows or shrinks with the cursor.
    auto extend = [this](qint64 pos) {
        setCursorPosition(pos);
        setSelection(m_cursorPosition);
    };
    const qint64 lineStart = m_cursorPosition - m_cursorPosition % line;
    // One row less than shown, so that a row of the old page stays in view.
    const qint64 page = qint64(m_rowsShown - 1) * line;
    bool handled = true;
    if (event->matches(QKeySequence::MoveToNextChar)) move(m_cursorPosition + step);
    else if (event->matches(QKeySequence::MoveToPreviousChar)) move(m_cursorPosition - step);
    else if (event->matches(QKeySequence::MoveToEndOfLine)) move(lineStart + line - 1);
    else if (event->matches(QKeySequence::MoveToStartOfLine)) move(lineStart);
    else if (event->matches(QKeySequence::MoveToPreviousLine)) move(m_cursorPosition - line);
    else if (event->matches(QKeySequence::MoveToNextLine)) move(m_cursorPosition + line);
    else if (event->matches(QKeySequence::MoveToNextPage)) move(m_cursorPosition + page);
    else if (event->matches(QKeySequence::MoveToPreviousPage)) move(m_cursorPosition - page);
    else if (event->matches(QKeySequence::MoveToEndOfDocument)) move(m_chunks->size() * 2);
    else if (event->matches(QKeySequence::MoveToStartOfDocument)) move(0);
    else if (event->matches(QKeySequence::SelectAll)) {
        resetSelection(0);
        // The division by 2 drops the extra nibble: 10 bytes give 21, hence end 10. The cursor
        // stays where it is.
        setSelection(2 * m_chunks->size() + 1);
    } else if (event->matches(QKeySequence::SelectNextChar)) extend(m_cursorPosition + step);
    else if (event->matches(QKeySequence::SelectPreviousChar)) extend(m_cursorPosition - step);
    else if (event->matches(QKeySequence::SelectEndOfLine)) extend(lineStart + line);
    else if (event->matches(QKeySequence::SelectStartOfLine)) extend(lineStart);
    else if (event->matches(QKeySequence::SelectPreviousLine)) extend(m_cursorPosition - line);
    else if (event->matches(QKeySequence::SelectNextLine)) extend(m_cursorPosition + line);
    else if (event->matches(QKeySequence::SelectNextPage))
        extend(m_cursorPosition + qint64(viewport()->height() / qMax(m_pxCharHeight, 1) - 1) * line);
    else if (event->matches(QKeySequence::SelectPreviousPage))
        extend(m_cursorPosition - qint64(viewport()->height() / qMax(m_pxCharHeight, 1) - 1) * line);
    else if (event->matches(QKeySequence::SelectEndOfDocument)) extend(m_chunks->size() * 2);
    else if (event->matches(QKeySequence::SelectStartOfDocument)) extend(0);
    else if (event->matches(QKeySequence::Copy)) copySelection();
    else if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!m_overwriteMode);
        // Applies the new mode's shape and last position to the cursor.
        setCursorPosition(m_cursorPosition);
    } else if (event->key() == Qt::Key_Tab && m_asciiArea) {
        m_editAreaIsAscii = true;
        setCursorPosition(m_cursorPosition);
    } else if (event->key() == Qt::Key_Backtab) {
        m_editAreaIsAscii = false;
        setCursorPosition(m_cursorPosition);
    } else {
        handled = false;
    }

    // Moving, selecting and copying were handled above, so they work in a read-only editor;
    // everything from here on changes data.
    if (!handled && !m_readOnly) {
        const qint64 selBegin = getSelectionBegin(), selLen = getSelectionEnd() - getSelectionBegin();
        // Overwrite mode keeps the length and fills the selection with zeros, insert mode takes
        // the bytes out.
        auto clearSelection = [&]() {
            if (m_overwriteMode)
                replace(selBegin, selLen, QByteArray(int(selLen), char(0)));
            else
                remove(selBegin, selLen);
            setCursorPosition(2 * selBegin);
            resetSelection(2 * selBegin);
        };
        if (event->matches(QKeySequence::Cut)) {
            // Has to precede the clearing, which changes the bytes.
            copySelection();
            clearSelection();
        } else if (event->matches(QKeySequence::Paste)) {
            // Skips characters that are no hex digits, so the line breaks written by
            // copySelection() do no harm.
            QByteArray ba = QByteArray::fromHex(QApplication::clipboard()->text().toLatin1());
            if (m_overwriteMode) {
                // Cut to the bytes that are left, since overwriting must not lengthen the data: 4
                // bytes pasted at byte 8 of 10 become 2.
                ba = ba.left(int(qMin<qint64>(ba.size(), m_chunks->size() - m_bPosCurrent)));
                replace(m_bPosCurrent, ba.size(), ba);
            } else {
                insert(m_bPosCurrent, ba);
            }
            setCursorPosition(m_cursorPosition + 2 * ba.size());
            resetSelection(getSelectionBegin());
        } else if (event->matches(QKeySequence::Delete)) {
            if (selLen == 0) {
                if (m_overwriteMode)
                    replace(m_bPosCurrent, char(0));
                else
                    remove(m_bPosCurrent, 1);
            } else {
                clearSelection();
            }
        } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
            if (selLen == 0) {
                if (m_bPosCurrent > 0 || m_cursorPosition % 2) {
                    // On a low nibble the byte under the cursor goes, on a high one the byte
                    // before it: cursor 7 gives byte 3, cursor 6 gives byte 2. The test above
                    // keeps this from falling below 0.
                    const qint64 target = m_bPosCurrent - 1 + (m_cursorPosition % 2 ? 1 : 0);
                    if (m_overwriteMode)
                        replace(target, char(0));
                    else
                        remove(target, 1);
                    if (m_bPosCurrent < m_chunks->size() || !m_overwriteMode) setCursorPosition(2 * target);
                }
            } else {
                clearSelection();
            }
        } else if (event->matches(QKeySequence::Undo)) {
            undo();
        } else if (event->matches(QKeySequence::Redo)) {
            redo();
        } else {
            const Qt::KeyboardModifiers mods = event->modifiers();
            // Alt with Ctrl, or the group switch, still counts as typing because AltGr can arrive
            // that way.
            const bool plain = mods == Qt::NoModifier || mods == Qt::KeypadModifier || mods == Qt::ShiftModifier ||
                               mods == (Qt::AltModifier | Qt::ControlModifier) || mods == Qt::GroupSwitchModifier;
            const QString text = event->text();
            if (plain && !text.isEmpty()) {
                const QChar key = text.at(0);
                const bool hexKey = !m_editAreaIsAscii && ((key >= QLatin1Char('0') && key <= QLatin1Char('9')) ||
                                                           (key.toLower() >= QLatin1Char('a') &&
                                                            key.toLower() <= QLatin1Char('f')));
                // The character has to fit into one byte, and control characters are left out.
                const bool asciiKey = m_editAreaIsAscii && key.unicode() >= 0x20 && key.unicode() < 256;
                if (hexKey || asciiKey) {
                    // Typing replaces the selection, with the cursor moved to its start.
                    if (selLen > 0) clearSelection();
                    // On a high nibble insert mode first makes a zero byte for the digit to go
                    // into; on a low one the byte is already there. Typing 4 and 1 gives 00, 40
                    // and 41, which the undo commands merge into one step.
                    if (!m_overwriteMode && m_cursorPosition % 2 == 0) insert(m_bPosCurrent, char(0));
                    // Empty data in overwrite mode has no byte to change, so the key does nothing.
                    if (m_chunks->size() > 0) {
                        if (asciiKey) {
                            replace(m_bPosCurrent, char(key.unicode()));
                            setCursorPosition(m_cursorPosition + 2);
                        } else {
                            QByteArray hex = QByteArray(1, (*m_chunks)[m_bPosCurrent]).toHex();
                            // Replaces the one digit under the cursor: byte 0x4b with the cursor
                            // on its low nibble and key 1 goes from "4b" to "41".
                            hex[int(m_cursorPosition % 2)] = char(key.toLower().toLatin1());
                            replace(m_bPosCurrent, QByteArray::fromHex(hex).at(0));
                            setCursorPosition(m_cursorPosition + 1);
                        }
                        // Starts an empty selection at the cursor's new place, so the next key
                        // does not clear anything.
                        resetSelection(m_cursorPosition);
                    }
                }
            }
        }
    }
    refresh();
    viewport()->update();
}
