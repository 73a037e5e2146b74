/*
 * Ties a swatch to a colour dialog that it owns. A click saves the swatch's colour as the
 * fallback, loads it into the dialog and shows it; in Continuous state the dialog's changes then
 * run straight into setColor. Accepting or rejecting first cuts that link, then sets the chosen or
 * the saved colour. Colours can also arrive by drag and drop, as colour data or as text.
 */
#include "ColorViewerDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "ColorViewerContainerDialog.h"

namespace {

QColor colorSwatchFromMime(const QMimeData* data, bool* ok) {
    *ok = false;
    if (data->hasColor()) {
        *ok = true;
        const QVariant v = data->colorData();
        return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
    }
    // Text counts when QColor can parse it, such as "#ff8000" or "steelblue"; other text leaves
    // the colour invalid and ok false, so the drag is not accepted.
    if (data->hasText()) {
        QColor named;
        named.setNamedColor(data->text());
        *ok = named.isValid();
        return named;
    }
    return QColor();
}

}  // namespace

ColorViewerDialog::ColorViewerDialog(QWidget* parent)
    : ColorViewerWidget(parent), m_dialog(new ColorViewerContainerDialog(this)), m_oldColor(color()) {
    // A dialog of its own, not a child widget drawn inside the swatch.
    m_dialog->setWindowFlags(Qt::Dialog);
    connect(this, &ColorViewerWidget::clicked, this, &ColorViewerDialog::displayColorDialog);
    connect(this, &ColorViewerWidget::colorChanged, this, &ColorViewerDialog::updateCurrentColor);
    connect(m_dialog, &QDialog::accepted, this, &ColorViewerDialog::acceptColorDialog);
    connect(m_dialog, &QDialog::rejected, this, &ColorViewerDialog::rejectColorDialog);
    setAcceptDrops(true);
}

Qt::WindowModality ColorViewerDialog::getColorDialogModality() const { return m_dialog->windowModality(); }

// Qt applies a new modality when a window is shown, so a change made while the dialog is open
// waits until it is hidden and shown again.
void ColorViewerDialog::setColorDialogModality(Qt::WindowModality modality) { m_dialog->setWindowModality(modality); }

void ColorViewerDialog::displayColorDialog() {
    m_oldColor = color();
    // Loaded before the link is made, so that on a fresh opening the dialog's own reaction to this
    // call does not come back to the swatch.
    m_dialog->setColor(color());
    connectColorDialog();
    m_dialog->show();
}

void ColorViewerDialog::connectColorDialog() {
    if (m_state == Continuous) {
        // The check keeps a second click on an open dialog from connecting twice, which would run
        // setColor twice per change.
        if (!m_follow) m_follow = connect(m_dialog, &ColorViewerContainerDialog::colorChanged, this, &ColorViewerWidget::setColor);
    } else {
        disconnectColorDialog();
    }
}

void ColorViewerDialog::disconnectColorDialog() {
    if (m_follow) disconnect(m_follow);
    // An empty handle is what lets connectColorDialog link again at the next opening.
    m_follow = QMetaObject::Connection();
}

void ColorViewerDialog::acceptColorDialog() {
    disconnectColorDialog();
    setColor(m_dialog->getWheelColor());
}

// Undoes live changes: a red swatch that followed the dialog to blue turns red again.
void ColorViewerDialog::rejectColorDialog() {
    disconnectColorDialog();
    setColor(m_oldColor);
}

void ColorViewerDialog::updateCurrentColor(QColor c) {
    // While the dialog is open, live changes must not overwrite the colour that a cancel restores;
    // with it hidden, each new colour becomes the fallback.
    if (!m_dialog->isVisible()) m_oldColor = c;
}

void ColorViewerDialog::dragEnterEvent(QDragEnterEvent* event) {
    bool ok = false;
    // Just the flag matters here. Accepting the drag is what makes Qt deliver the later drop.
    colorSwatchFromMime(event->mimeData(), &ok);
    if (ok) event->acceptProposedAction();
}

void ColorViewerDialog::dropEvent(QDropEvent* event) {
    bool ok = false;
    const QColor c = colorSwatchFromMime(event->mimeData(), &ok);
    if (!ok) return;
    ColorViewerWidget::setColor(c);
    event->accept();
}
