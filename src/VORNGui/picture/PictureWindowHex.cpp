// Hex mode of a picture window: the raw bytes of the current frame as a
// hexadecimal dump, one dump row per image line, in the library's hex view
// (representation 0) or the document view (1); switching keeps the viewed
// place through byte offsets. Also the value span's handler, which writes
// the displayed value range to the source and re-renders.
#include <QAction>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThread>

#include "GraphicsViewWindow.h"
#include "HexOffsets.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PictureWindow_Pimpl.h"
#include "QHexEditQuill.h"
#include "QHexRenderer.h"

namespace {

HexOffsets pictureHexLayout(const ImageParameters& p) {
    return HexOffsets{p.rawBytesPerLine, p.bitsPerSample, p.rawComponents};
}

}  // namespace

QPoint PictureWindow::pointFromByteOffset(long long offset) const {
    return pictureHexLayout(m_pPimpl->params).pointFromByteOffset(offset);
}

long long PictureWindow::byteOffsetFromPoint(QPoint point) const {
    return pictureHexLayout(m_pPimpl->params).byteOffsetFromPoint(point);
}

void PictureWindow::on_actionHex_toggled(bool on) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    ui->hexEdit->hide();
    ui->frameQuill->hide();
    ui->graphicsView->hide();
    bool toPicture = !on;
    if (on) {
        const int h = ui->graphicsView->horizontalScrollBar()->value();
        const int v = ui->graphicsView->verticalScrollBar()->value();
        const long long o = byteOffsetFromPoint(QPoint(h, v));
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(pictureWindowLogger(), __FUNCTION__,
                                                      "[4068]: Switching to Hex with visualShift %d:%d => position %lld",
                                                      h, v, o);
        d.activeHexMode = d.hexRepresentation;
        ui->hexEdit->setLogicalScrollPosition(o);
        d.lastShownRate = 0;
        if (d.hexRepresentation == 0)
            ui->hexEdit->show();
        else if (d.hexRepresentation == 1)
            ui->frameQuill->show();
        else if (d.hexRepresentation == -1)
            toPicture = true;
    }
    if (toPicture) {
        d.activeHexMode = -1;
        d.lastShownRate = 0;
        const long long o = ui->hexEdit->logicalScrollPosition();
        const QPoint p = pointFromByteOffset(o);
        const QSignalBlocker blockH(ui->graphicsView->horizontalScrollBar());
        const QSignalBlocker blockV(ui->graphicsView->verticalScrollBar());
        ui->graphicsView->show();
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
            pictureWindowLogger(), __FUNCTION__,
            "[4093]: Switching to Pix with hexLogicalPos: %lld, pixScrollPoint: %dx%d (max %d:%d), "
            "hexBytesScrollPoint(): %dx%d",
            o, p.x(), p.y(), ui->graphicsView->horizontalScrollBar()->maximum(),
            ui->graphicsView->verticalScrollBar()->maximum(), ui->hexEdit->logicalScrollPoint().x(),
            ui->hexEdit->logicalScrollPoint().y());
        ui->graphicsView->horizontalScrollBar()->setValue(p.x());
        ui->graphicsView->verticalScrollBar()->setValue(p.y());
        d.UpdateScrollPosLablel(nullptr);
    }
    if (m_model.state != 2) {
        d.renderGate = 1;
        d.hexDataPending = true;
        RenderCurrentFrame();
    }
}

// The bytes a hex view is to show: a copy, since the view keeps them while
// the delivering thread fills the entry again.
static QByteArray pictureHexCopy(const PictureWindow_Pimpl& d, int index) {
    const PictureWindow_Pimpl::CacheData& c = d.cache[index];
    return c.raw ? QByteArray(reinterpret_cast<const char*>(c.raw), static_cast<int>(d.sizes.raw)) : QByteArray();
}

void PictureWindow::RenderHex(int index, const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (index < 0) return;
    if (QThread::currentThread() != thread()) {
        // From a stream thread the view is always reached through a queued
        // hand-over, whichever way the setting asks for; until the GUI thread
        // has shown the frame, later ones are dropped before they are copied,
        // so the entry it reads stays as it is.
        if (d.hexInFlight.exchange(true)) return;
        if (frame && d.sizes.raw != 0) d.UpdateCachedData(d.cache[index], frame);
        if (!d.hexDataPending) {
            d.hexInFlight = false;
            return;
        }
        d.hexIndex = index;
        d.handOut();
        if (d.renderHexBySignal)
            emit doRenderHex();  // queued: the receiver lives on the GUI thread
        else
            QMetaObject::invokeMethod(this, &PictureWindow::on_DoRenderHex, Qt::QueuedConnection);
        return;
    }
    if (frame && d.sizes.raw != 0) d.UpdateCachedData(d.cache[index], frame);
    if (!d.hexDataPending) return;
    d.hexIndex = index;
    if (d.renderHexBySignal)
        emit doRenderHex();
    else
        on_DoRenderHex();
}

void PictureWindow::on_DoRenderHex() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.takeOver();
    const int index = d.hexIndex;  // the entry rendered last (a dropped frame may have moved on)
    // A copy: the view reads its bytes whenever it paints, while the stream
    // thread may fill this entry again once the frame has been shown.
    const QByteArray bytes = pictureHexCopy(d, index);
    if (bytes.isNull()) {
        d.hexInFlight = false;
        return;
    }
    if (d.firstHexData) {
        ui->hexEdit->setData(bytes);
        d.firstHexData = false;
    } else {
        ui->hexEdit->updateData(bytes);
    }
    d.displayedCacheIndex = index;
    d.hexShownBytes = bytes;
    UpdateCrossedPixelPos(nullptr);
    d.hexDataPending = false;
    d.hexInFlight = false;
    UpdateStatusBar();
}

void PictureWindow::RenderHexQuill(int index, const void* frame) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (index < 0) return;
    PictureWindow_Pimpl::CacheData& c = d.cache[index];
    // From a stream thread: one frame on its way to the GUI thread at a time,
    // as for the other hex view.
    const bool guiThread = thread() == QThread::currentThread();
    if (!guiThread && d.hexInFlight.exchange(true)) return;
    if (frame && d.sizes.raw != 0) d.UpdateCachedData(c, frame);
    if (!d.hexDataPending || !c.raw) {
        if (!guiThread) d.hexInFlight = false;
        return;
    }
    // On the GUI thread the document takes the entry's bytes in place and is
    // shown at once.
    if (guiThread) {
        ShowHexQuill(QByteArray::fromRawData(reinterpret_cast<const char*>(c.raw), static_cast<int>(d.sizes.raw)),
                     index);
        return;
    }
    // From a stream thread it gets a copy made here, on the thread that fills
    // the entry, and the view (which belongs to the GUI thread) shows it from
    // a queued signal. The signal carries nothing: the copy waits in the
    // window's data until the GUI thread takes it over.
    d.hexQuillBytes = pictureHexCopy(d, index);
    d.hexQuillIndex = index;
    d.handOut();
    emit doRenderHexQuill();
}

void PictureWindow::on_DoRenderHexQuill() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.takeOver();
    const QByteArray bytes = d.hexQuillBytes;
    const int index = d.hexQuillIndex;
    ShowHexQuill(bytes, index);
    // The next stream thread's copy may take the place of this one.
    d.hexInFlight = false;
}

void PictureWindow::ShowHexQuill(const QByteArray& bytes, int index) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.displayedCacheIndex = index;  // the probe describes the frame shown
    if (d.hexDocument) {
        d.hexDocument->replace(0, bytes);
    } else {
        d.hexDocument = QHexDocument::fromMemory(bytes);
        ui->frameQuill->setDocument(d.hexDocument);
        d.hexDocument->highlightBackRange(0, 10, Qt::red);
        d.hexDocument->highlightForeRange(0, 15, Qt::darkBlue);
    }
    d.hexDataPending = false;
    UpdateStatusBar();
}

void PictureWindow::on_hexEditMouseAddressChanged(qint64 address) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!d.softMouseOn) {
        const QPoint p = pointFromByteOffset(address);
        UpdateCrossedPixelPos(&p);
    }
    d.byteAddressLabel->setText(QString::number(address));
}

void PictureWindow::on_hexScrollPosChanged(QPoint, QPoint) {
    const QPoint p = pointFromByteOffset(ui->hexEdit->logicalScrollPosition());
    m_pPimpl->UpdateScrollPosLablel(&p);
}

void PictureWindow::on_RangeSliderValueChanged(int lower, int upper) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(pictureWindowLogger(), __FUNCTION__,
                                            "[4122]: lower changed to %d, upper changed to %d", lower, upper);
    if (lower != d.params.minimumValue) {
        m_model.SetParameter(1, QStringLiteral("ColorChannelValueMin"), lower);
        d.params.minimumValue = lower;
    }
    if (upper != d.params.maximumValue) {
        m_model.SetParameter(1, QStringLiteral("ColorChannelValueMax"), upper);
        d.params.maximumValue = upper;
    }
    d.windowLower = lower;
    d.windowUpper = upper;
    d.renderGate = 1;
    if (m_model.state != 2) RenderCurrentFrame();
}
