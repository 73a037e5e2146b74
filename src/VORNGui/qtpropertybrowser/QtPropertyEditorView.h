// The tree widget of QtTreePropertyBrowser: opens editors on a click in the
// "Value" column or on Space, Return and Enter, and draws row backgrounds and
// grid lines.
#ifndef VORNGUI_QTPROPERTYEDITORVIEW_H
#define VORNGUI_QTPROPERTYEDITORVIEW_H

#include <QTreeWidget>

class QtTreePropertyBrowserPrivate;

class QtPropertyEditorView : public QTreeWidget {
    Q_OBJECT

public:
    explicit QtPropertyEditorView(QWidget* parent = nullptr);

    void setEditorPrivate(QtTreePropertyBrowserPrivate* editorPrivate) { m_editorPrivate = editorPrivate; }
    QTreeWidgetItem* indexToItem(const QModelIndex& index) const { return itemFromIndex(index); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QtTreePropertyBrowserPrivate* m_editorPrivate = nullptr;
};

#endif
