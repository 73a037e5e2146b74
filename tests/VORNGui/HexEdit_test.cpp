// The hex editor: the chunk store's economy and edits, undo merging of typed
// nibbles, multi-byte edits as one undo step, the clipboard's text format,
// the address column's width and the logical scroll position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Chunks.h"
#include "QByteArrayDialog.h"
#include "QHexEdit.h"
#include "QHexRenderer.h"

namespace HexEdit_test {

// Byte i is i * 7 modulo 256. As 7 is odd, all 256 values appear before the pattern repeats, so
// neighbours differ and a byte shifted by one place is noticed.
QByteArray counting(int n) {
    QByteArray a(n, 0);
    for (int i = 0; i < n; ++i) a[i] = char(i * 7);
    return a;
}

TEST(HexStore, CopiesOnlyTheEditedChunkAndMarksChanges) {
    QByteArray source = counting(10000);
    QBuffer device(&source);
    Chunks store(device, nullptr);
    EXPECT_EQ(store.size(), 10000);
    ASSERT_TRUE(store.overwrite(5000, 'x'));
    // An edit loads only the chunk around it: 5000 lies between 4096 and 8192, so the single chunk
    // starts at 4096.
    ASSERT_EQ(store.chunkCount(), 1);
    EXPECT_EQ(store.chunkPosition(0), 4096);
    QByteArray flags;
    // A length of -1 reads to the end, joining the edited chunk with untouched source bytes. The
    // flags array receives a 1 for each changed position, here exactly one.
    const QByteArray all = store.data(0, -1, &flags);
    QByteArray expected = source;
    expected[5000] = 'x';
    EXPECT_EQ(all, expected);
    EXPECT_EQ(flags.count(char(1)), 1);
    EXPECT_TRUE(store.dataChanged(5000));
    EXPECT_FALSE(store.dataChanged(4999));
    EXPECT_EQ(source.at(5000), char(5000 * 7));  // the source is never written

    // Insertions shift what follows; the end takes a new byte too.
    ASSERT_TRUE(store.insert(100, 'a'));
    // The position equal to size() is valid for an insertion and appends. The first insertion made
    // the size 10001, so 'z' lands at index 10001, and the edit at 5000 has moved to 5001.
    ASSERT_TRUE(store.insert(store.size(), 'z'));
    EXPECT_EQ(store.size(), 10002);
    EXPECT_EQ(store[100], 'a');
    EXPECT_EQ(store[5001], 'x');
    EXPECT_EQ(store[10001], 'z');
    EXPECT_TRUE(store.dataChanged(10001));
    // Removing the inserted byte moves everything after it back by one: 'x' returns to 5000 and
    // 'z' goes to 10000.
    ASSERT_TRUE(store.removeAt(100));
    EXPECT_EQ(store[5000], 'x');
    EXPECT_FALSE(store.insert(-1, 'a'));
    // Unlike insert, overwrite needs an existing byte, so size() is already out of range for it.
    // Reading at that position gives a zero byte.
    EXPECT_FALSE(store.overwrite(store.size(), 'a'));
    EXPECT_EQ(store[store.size()], char(0));
    // The three bytes searched for include the edited one at 5000, so the match can be found only
    // if the search sees the edits and not just the source.
    EXPECT_EQ(store.indexOf(store.data(4999, 3), 4900), 4999);
    // The counting pattern contains the byte value of 'z' many times; the search from the end must
    // meet the appended one first.
    EXPECT_EQ(store.lastIndexOf(QByteArray("z"), store.size()), 10000);
    EXPECT_EQ(store.indexOf(QByteArray("no such bytes"), 0), -1);
}

TEST(HexStore, EmptySourceTakesAFirstByte) {
    // With no device behind it the store starts at size 0, and position 0 is then the append
    // position.
    Chunks store;
    EXPECT_EQ(store.size(), 0);
    ASSERT_TRUE(store.insert(0, 'q'));
    EXPECT_EQ(store.data(), QByteArray("q"));
}

class HexEdit : public ::testing::Test {
protected:
    void SetUp() override {
        edit.resize(600, 300);
        // 21 bytes: one full row of 16 in which byte i is i times 0x11, then five more. The tests
        // rely on this, for example on byte 3 being 33.
        edit.setData(QByteArray::fromHex("00112233445566778899aabbccddeeff0102030405"));
        edit.show();
        // Events are processed until the window is on screen. If that fails, the fatal assertion
        // in SetUp makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
    }
    QHexEdit edit;
};

TEST_F(HexEdit, TwoTypedNibblesAreOneUndoStep) {
    // Cursor positions count nibbles, two per byte: 2 * 3 = 6 is the high nibble of byte 3, and 7
    // would be its low one.
    edit.setCursorPosition(2 * 3);  // byte 3, high nibble
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(edit.dataAt(3, 1), QByteArray::fromHex("ab"));
    EXPECT_TRUE(edit.isModified());
    // The keys change the byte from 33 to a3 to ab. One undo must go straight back to 33, not stop
    // at a3, and it also returns the editor to its unmodified state.
    edit.undo();
    EXPECT_EQ(edit.dataAt(3, 1), QByteArray::fromHex("33"));
    EXPECT_FALSE(edit.isModified());
    edit.redo();
    EXPECT_EQ(edit.dataAt(3, 1), QByteArray::fromHex("ab"));
    // Typing on the next byte is a step of its own.
    edit.setCursorPosition(2 * 4);
    QTest::keyClicks(&edit, "cd");
    EXPECT_EQ(edit.dataAt(3, 2), QByteArray::fromHex("abcd"));
    // Only the typing on byte 4 is taken back; the merged step on byte 3 stays, which gives ab44.
    edit.undo();
    EXPECT_EQ(edit.dataAt(3, 2), QByteArray::fromHex("ab44"));
}

TEST_F(HexEdit, InsertModeGrowsTheData) {
    const qint64 size = edit.data().size();
    QTest::keyClick(&edit, Qt::Key_Insert);
    EXPECT_FALSE(edit.overwriteMode());
    edit.setCursorPosition(0);
    // In insert mode a digit typed on a high nibble creates a new byte with a zero low nibble. "7"
    // becomes 70 in front of the old first byte 00, so the first two bytes read 7000.
    QTest::keyClicks(&edit, "7");
    EXPECT_EQ(edit.data().size(), size + 1);
    EXPECT_EQ(edit.dataAt(0, 2), QByteArray::fromHex("7000"));
}

TEST_F(HexEdit, ReplaceOfAnotherLengthIsOneStep) {
    const QByteArray before = edit.data();
    // Three bytes give way to five, so the data grows by 5 - 3 = 2 and the new text fills
    // positions 2 to 6.
    edit.replace(2, 3, QByteArray("12345"));
    EXPECT_EQ(edit.data().size(), before.size() + 2);
    EXPECT_EQ(edit.dataAt(2, 5), QByteArray("12345"));
    // The undo text counts the bytes replaced, 3, not the 5 that took their place. The single undo
    // below must revert both the overwriting and the growth.
    EXPECT_EQ(edit.undoText(), "Overwrite 3 chars");
    edit.undo();
    EXPECT_EQ(edit.data(), before);
    edit.insert(0, QByteArray("ab"));
    EXPECT_EQ(edit.undoText(), "Inserting 2 bytes");
    // This removes just the two bytes inserted above, so the data equals the starting state again,
    // this time through edits and not through undo.
    edit.remove(0, 2);
    EXPECT_EQ(edit.undoText(), "Delete 2 chars");
    EXPECT_EQ(edit.data(), before);
}

TEST_F(HexEdit, CopyBreaksTheHexTextEvery32Digits) {
    edit.setCursorPosition(0);
    for (int i = 0; i < 20; ++i) QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 19; ++i) QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit.getSelectionBegin(), 0);
    // Each step extends the selection by one nibble, and the end is reported in bytes: 20 + 19 =
    // 39 steps give 39 / 2 = 19. Two more make 41, and 41 / 2 = 20.
    EXPECT_EQ(edit.getSelectionEnd(), 19);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(edit.getSelectionEnd(), 20);
    QTest::keySequence(&edit, QKeySequence::Copy);
    const QString text = QApplication::clipboard()->text();
    // The end is exclusive, so bytes 0 to 19 are copied: 40 digits, broken after the first 32. The
    // line break belongs to the clipboard text only; selectedData() below returns the digits
    // unbroken.
    EXPECT_EQ(text, "00112233445566778899aabbccddeeff\n01020304");
    EXPECT_EQ(edit.selectedData(), "00112233445566778899aabbccddeeff01020304");
}

TEST_F(HexEdit, AddressWidthFollowsTheOffset) {
    edit.setData(counting(64));
    edit.setAddressOffset(0x20000);
    // The offset 0x20000 takes five hex digits.
    EXPECT_EQ(edit.addressWidth(), 5);
    edit.setAddressOffset(0x10000);
    EXPECT_EQ(edit.addressWidth(), 4);
    // A negative offset is not kept but becomes 0.
    edit.setAddressOffset(-5);
    EXPECT_EQ(edit.addressOffset(), 0);
    edit.setData(counting(64));
    EXPECT_EQ(edit.addressOffset(), 0);
    const QString readable = edit.toReadableString();
    // A row starts with the four-digit address and two spaces, followed by the counting pattern 0,
    // 7, 14, 21 in hex.
    EXPECT_TRUE(readable.startsWith("0000  00 07 0e 15")) << readable.toStdString();
    // 64 bytes at 16 per row make four rows, each ended by a line break.
    EXPECT_EQ(readable.count('\n'), 4);
}

TEST_F(HexEdit, LogicalScrollPositionAndRendererKeepTheView) {
    QHexRenderer view;
    view.resize(400, 80);
    view.setAddressArea(false);
    view.setAsciiArea(false);
    view.setReadOnly(true);
    view.setWithSelection(false);
    view.setWithCursorPosition(false);
    QByteArray frame = counting(4096);
    view.setData(frame);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy moved(&view, &QHexEdit::scrollPosChanged);
    // The logical position counts bytes while the scroll bar counts rows: with 16 bytes per row,
    // 40 / 16 rounds down to row 2.
    view.setLogicalScrollPosition(40);
    EXPECT_EQ(view.verticalScrollBar()->value(), 2);
    EXPECT_GE(moved.count(), 1);
    frame[0] = 1;
    // updateData replaces the contents but keeps the scroll position, which suits a view refreshed
    // with new data of the same kind. setData below starts over at the top row.
    view.updateData(frame);
    EXPECT_EQ(view.verticalScrollBar()->value(), 2);
    EXPECT_EQ(view.dataAt(0, 1), QByteArray(1, char(1)));
    view.setData(frame);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    // Read-only: typing changes nothing.
    view.setFocus();
    QTest::keyClicks(&view, "ff");
    EXPECT_EQ(view.data(), frame);
}

// A read-only editor marks the cursor's cell with the palette's dark colour;
// the digit in that cell is drawn again on top, so that the byte the user
// clicked stays readable.
TEST_F(HexEdit, ReadOnlyCursorCellKeepsItsDigit) {
    // Without the address area the hex digits begin one character width from the left edge, which
    // the pixel arithmetic below counts on.
    edit.setAddressArea(false);
    edit.setAsciiArea(false);
    edit.setReadOnly(true);
    const QFontMetrics metrics(edit.font());
    const int cw = metrics.horizontalAdvance(QLatin1Char('2'));
    // The user clicks the high digit of byte 2 of the first row.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(cw + 6 * cw + cw / 2, metrics.height() / 2 + 3));
    // Each byte takes three character widths, two digits and a gap, so byte 2 starts 6 widths
    // after the margin. The click hits the middle of its high digit, which is nibble 2 * 2 = 4.
    ASSERT_EQ(edit.cursorPosition(), 4);
    const QImage shot = edit.viewport()->grab().toImage();
    const QRgb dark = edit.viewport()->palette().dark().color().rgb();
    // The dark cell within the first row, around the clicked digit.
    const QRect around(cw + 6 * cw - 2, 0, cw + 4, metrics.height() + 4);
    // Uniting the one-pixel rectangles yields the bounding box of all dark pixels. It includes the
    // pixels of a digit drawn inside the cell, although those are not dark themselves.
    QRect cell;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (shot.pixel(x, y) == dark) cell |= QRect(x, y, 1, 1);
    // One pixel of slack in each direction allows for rounding of the cell's edges.
    ASSERT_GE(cell.width(), cw - 1);
    ASSERT_GE(cell.height(), metrics.height() - 1);
    // A cell filled after its digit was drawn would consist of dark pixels only and leave this
    // count at 0.
    int glyph = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (shot.pixel(x, y) != dark) ++glyph;
    EXPECT_GT(glyph, 0) << "the digit under the cursor is hidden";
}

}  // namespace HexEdit_test

namespace HexEdit_test {

// Answers the byte-array dialog once it is shown: types `keys` into its
// editor, then presses OK or Cancel.
void answerDialog(const char* keys, QDialogButtonBox::StandardButton button) {
    // getByteArray blocks in the dialog's own event loop, so the answer has to be queued before
    // that call. The zero timer fires once the loop runs, when the dialog is the active modal
    // widget. The lambda captures copies because answerDialog has returned by then.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QByteArrayDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Edit Bytes");
        QHexEdit* edit = dialog->findChild<QHexEdit*>("hexEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->asciiArea());
        EXPECT_TRUE(edit->overwriteMode());
        edit->setFocus();
        QTest::keyClicks(edit, keys);
        // Clicking either button ends the modal loop and lets the waiting getByteArray return.
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
    });
}

TEST(ByteArrayDialog, OkReturnsTheEditsCancelTheInput) {
    const QByteArray input = QByteArray::fromHex("0a0b0c");
    bool ok = false;
    answerDialog("ff", QDialogButtonBox::Ok);
    // The cursor starts on the first nibble, so "ff" overwrites byte 0 alone: 0a0b0c becomes
    // ff0b0c.
    EXPECT_EQ(QByteArrayDialog::getByteArray(&ok, input, nullptr, "Edit Bytes"), QByteArray::fromHex("ff0b0c"));
    EXPECT_TRUE(ok);  // overwrite mode: the size stays
    answerDialog("12", QDialogButtonBox::Cancel);
    // The typed 12 is dropped and the input comes back unchanged. As ok was still true from the
    // first call, this also shows that Cancel writes false to it.
    EXPECT_EQ(QByteArrayDialog::getByteArray(&ok, input, nullptr, "Edit Bytes"), input);
    EXPECT_FALSE(ok);
    answerDialog("", QDialogButtonBox::Ok);
    // An empty result may come from OK as well, so a caller has to look at ok, not at the returned
    // bytes, to recognise Cancel.
    EXPECT_EQ(QByteArrayDialog::getByteArray(&ok, QByteArray(), nullptr, "Edit Bytes"), QByteArray());
    EXPECT_TRUE(ok);
}

}  // namespace HexEdit_test
