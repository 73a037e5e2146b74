// An item delegate that shows colour-valued cells as swatches and edits
// them with the colour dialog, the model following the dialog live.
#ifndef VORNGUI_COLORLISTCONTROLLER_H
#define VORNGUI_COLORLISTCONTROLLER_H

#include <QStyledItemDelegate>

class ColorListController : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ColorListController(QWidget* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private slots:
    void on_colorChanged();
    void on_closeEditor();
};

#endif
