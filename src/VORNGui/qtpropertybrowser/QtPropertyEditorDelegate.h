// Item delegate of QtTreePropertyBrowser: asks the browser for the editor of
// a "Value" cell, keeps track of the open editors and paints the cells.
// Editors write to their managers themselves; the delegate moves no data.
#ifndef VORNGUI_QTPROPERTYEDITORDELEGATE_H
#define VORNGUI_QTPROPERTYEDITORDELEGATE_H

#include <QMap>
#include <QStyledItemDelegate>

class QKeyEvent;
class QTreeWidgetItem;
class QtProperty;
class QtTreePropertyBrowserPrivate;

class QtPropertyEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit QtPropertyEditorDelegate(QObject* parent = nullptr);

    void setEditorPrivate(QtTreePropertyBrowserPrivate* editorPrivate) { m_editorPrivate = editorPrivate; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    bool eventFilter(QObject* object, QEvent* event) override;

    // Schedules the open editor of the property, if any, for deletion.
    void closeEditor(QtProperty* property);
    QTreeWidgetItem* editedItem() const { return m_editedItem; }
    int indentation(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private Q_SLOTS:
    void slotEditorDestroyed(QObject* object);
    void slotEditorClosed(QWidget* editor);

private:
    bool commitOnReturn(QWidget* editor, QKeyEvent* event);

    QtTreePropertyBrowserPrivate* m_editorPrivate = nullptr;
    mutable QMap<QWidget*, QtProperty*> m_editorToProperty;
    mutable QMap<QtProperty*, QWidget*> m_propertyToEditor;
    mutable QTreeWidgetItem* m_editedItem = nullptr;
    mutable QWidget* m_editedWidget = nullptr;
    // The editor taking the Return that commits it, while it does.
    QWidget* m_returnReceiver = nullptr;
};

#endif
