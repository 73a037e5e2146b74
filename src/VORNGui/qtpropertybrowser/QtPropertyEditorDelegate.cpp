#include "QtPropertyEditorDelegate.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "QtPropertyEditorView.h"
#include "QtTreePropertyBrowserPrivate.h"

QtPropertyEditorDelegate::QtPropertyEditorDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    connect(this, &QAbstractItemDelegate::closeEditor, this, &QtPropertyEditorDelegate::slotEditorClosed);
}

int QtPropertyEditorDelegate::indentation(const QModelIndex& index) const {
    if (!m_editorPrivate) return 0;
    QTreeWidgetItem* item = m_editorPrivate->indexToItem(index);
    int indent = 0;
    while (item && item->parent()) {
        item = item->parent();
        ++indent;
    }
    if (m_editorPrivate->treeWidget()->rootIsDecorated()) ++indent;
    return indent * m_editorPrivate->treeWidget()->indentation();
}

void QtPropertyEditorDelegate::slotEditorDestroyed(QObject* object) {
    // The editor is in the middle of its destruction (no longer a QWidget to
    // a cast): it is found by address.
    for (auto it = m_editorToProperty.begin(); it != m_editorToProperty.end(); ++it) {
        if (static_cast<QObject*>(it.key()) != object) continue;
        m_propertyToEditor.remove(it.value());
        m_editorToProperty.erase(it);
        break;
    }
    if (m_editedWidget && static_cast<QObject*>(m_editedWidget) == object) {
        m_editedWidget = nullptr;
        m_editedItem = nullptr;
    }
}

// A closed editor no longer edits its row, though it lives on until the
// event loop deletes it: a click on the row right behind the close opens the
// row's next editor.
void QtPropertyEditorDelegate::slotEditorClosed(QWidget* editor) {
    if (editor != m_editedWidget) return;
    m_editedWidget = nullptr;
    m_editedItem = nullptr;
}

void QtPropertyEditorDelegate::closeEditor(QtProperty* property) {
    if (QWidget* w = m_propertyToEditor.value(property, nullptr)) w->deleteLater();
}

QWidget* QtPropertyEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const {
    if (index.column() == 1 && m_editorPrivate) {
        QtProperty* property = m_editorPrivate->indexToProperty(index);
        QTreeWidgetItem* item = m_editorPrivate->indexToItem(index);
        if (property && item && (item->flags() & Qt::ItemIsEnabled)) {
            QWidget* editor = m_editorPrivate->createEditor(property, parent);
            if (editor) {
                editor->setAutoFillBackground(true);
                editor->installEventFilter(const_cast<QtPropertyEditorDelegate*>(this));
                connect(editor, &QObject::destroyed, this, &QtPropertyEditorDelegate::slotEditorDestroyed);
                m_propertyToEditor[property] = editor;
                m_editorToProperty[editor] = property;
                m_editedItem = item;
                m_editedWidget = editor;
            }
            return editor;
        }
    }
    return nullptr;
}

void QtPropertyEditorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const {
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

void QtPropertyEditorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (!m_editorPrivate) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    bool hasValue = true;
    QtProperty* property = m_editorPrivate->indexToProperty(index);
    if (property) hasValue = property->hasValue();
    QStyleOptionViewItem opt = option;
    if (index.column() == 0 || !hasValue) {
        if (property && property->isModified()) {
            opt.font.setBold(true);
            opt.fontMetrics = QFontMetrics(opt.font);
        }
    }
    QColor c;
    if (!hasValue && m_editorPrivate->markPropertiesWithoutValue()) {
        c = opt.palette.color(QPalette::Dark);
        opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::BrightText));
    } else {
        c = m_editorPrivate->calculatedBackgroundColor(m_editorPrivate->indexToBrowserItem(index));
        if (index.isValid() && (opt.features & QStyleOptionViewItem::Alternate) && c.isValid()) c = c.lighter(112);
    }
    if (c.isValid()) painter->fillRect(option.rect, c);
    opt.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, opt, index);

    opt.palette.setCurrentColorGroup(QPalette::Active);
    if (!m_editorPrivate->lastColumn(index.column()) && hasValue) {
        const QColor color = static_cast<QRgb>(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &opt));
        painter->save();
        painter->setPen(QPen(color));
        const int right = (option.direction == Qt::LeftToRight) ? option.rect.right() : option.rect.left();
        painter->drawLine(right, option.rect.y(), right, option.rect.bottom());
        painter->restore();
    }
}

QSize QtPropertyEditorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(3, 4);
}

void QtPropertyEditorDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_editorPrivate) return;
    QtProperty* property = m_editorPrivate->indexToProperty(index);
    if (property && !property->isEnabled()) option->state &= ~(QStyle::State_Enabled | QStyle::State_Selected);
}

bool QtPropertyEditorDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const QFocusEvent* fe = static_cast<QFocusEvent*>(event);
        if (fe->reason() == Qt::ActiveWindowFocusReason) return false;
    }
    // The Return being handed to its editor by commitOnReturn.
    if (object == m_returnReceiver) return false;
    auto* editor = qobject_cast<QWidget*>(object);
    if (event->type() == QEvent::KeyPress && editor && m_editorToProperty.contains(editor)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape abandons the edit: the editor closes without a word to its
        // factory, so the focus loss of its closing commits nothing.
        if (key->key() == Qt::Key_Escape) editor->blockSignals(true);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return commitOnReturn(editor, key);
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Return commits the edit and closes the editor. The editor takes the key
// first (its factory writes the value then), and it closes at once, not at
// the event loop's next turn: a click and keys that come right behind the
// Return reach the view and the next editor, never this closing one.
bool QtPropertyEditorDelegate::commitOnReturn(QWidget* editor, QKeyEvent* event) {
    // The base class keeps the editor open on an input it cannot fix up
    // (the key is swallowed), or queues the commit and close.
    if (QStyledItemDelegate::eventFilter(editor, event)) return true;
    QPointer<QWidget> alive(editor);
    m_returnReceiver = editor;
    QCoreApplication::sendEvent(editor, event);
    m_returnReceiver = nullptr;
    // The queued commit and close, now; an editor destroyed by its own
    // commit is past closing.
    if (alive)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    else
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // The key has been delivered, to the editor and whatever it passed the
    // key on to.
    event->accept();
    return true;
}
