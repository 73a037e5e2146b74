/*
 * Draws and edits cells that hold a colour and leaves other cells to QStyledItemDelegate;
 * colorCell makes that choice for painting, sizing and editing alike. An edit goes from the
 * dialog's colorChanged to on_colorChanged, which emits commitData, and the view answers by
 * calling setModelData. Accepting the dialog just closes the editor, since changes were committed
 * as they came.
 */
#include "ColorListController.h"

#include <QPainter>

#include "ColorViewerContainerDialog.h"
#include "ColorViewerWidget.h"

namespace {

// A cell holding a colour, or text that names one: any text converts to a
// colour, so a text that gives no valid colour stays a text cell.
bool colorCell(const QModelIndex& index) {
    const QVariant v = index.data(Qt::DisplayRole);
    // A QColor value counts even when it is invalid; the validity test below is for other types.
    if (v.userType() == QMetaType::QColor) return true;
    return v.canConvert<QColor>() && v.value<QColor>().isValid();
}

QColor colorOfCell(const QModelIndex& index) {
    const QVariant v = index.data(Qt::DisplayRole);
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}

}  // namespace

ColorListController::ColorListController(QWidget* parent) : QStyledItemDelegate(parent) {}

void ColorListController::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (!colorCell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    ColorViewerWidget swatch;
    swatch.setColor(colorOfCell(index));
    // The swatch is a temporary that is never shown, so no layout sizes it; it takes the cell's
    // size here.
    swatch.resize(option.rect.size());
    painter->save();
    painter->translate(option.rect.topLeft());
    swatch.updateRectSize(*painter, option.rect);
    painter->restore();
}

QSize ColorListController::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return colorCell(index) ? QSize(24, 16) : QStyledItemDelegate::sizeHint(option, index);
}

QWidget* ColorListController::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    if (!colorCell(index)) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* dialog = new ColorViewerContainerDialog(parent);
    // The size hint is 400 by 0, so the editor stays at least 400 wide even over a narrow cell.
    dialog->setMinimumSize(dialog->sizeHint());
    connect(dialog, &ColorViewerContainerDialog::colorChanged, this, &ColorListController::on_colorChanged);
    connect(dialog, &QDialog::accepted, this, &ColorListController::on_closeEditor);
    return dialog;
}

void ColorListController::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* dialog = qobject_cast<ColorViewerContainerDialog*>(editor);
    // setColor ends in colorChanged, so loading the editor also emits commitData.
    if (dialog && colorCell(index))
        dialog->setColor(colorOfCell(index));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void ColorListController::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* dialog = qobject_cast<ColorViewerContainerDialog*>(editor);
    // A cell whose text named a colour is given a QColor here, not a new name.
    if (dialog && colorCell(index))
        model->setData(index, QVariant::fromValue(dialog->getWheelColor()), Qt::EditRole);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

void ColorListController::on_colorChanged() {
    // One delegate can serve several open editors, so the sender tells which one to commit.
    if (auto* dialog = qobject_cast<QWidget*>(sender())) emit commitData(dialog);
}

void ColorListController::on_closeEditor() {
    if (auto* dialog = qobject_cast<QWidget*>(sender())) emit closeEditor(dialog, QAbstractItemDelegate::NoHint);
}
