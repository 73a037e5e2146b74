// The in-cell editor of byte-array properties: the bytes' hex text and a
// "..." button that opens the modal byte-array dialog. A read-only widget
// keeps its button disabled and never reports a change.
#ifndef VORNGUI_QTBYTEARRAYEDITWIDGET_H
#define VORNGUI_QTBYTEARRAYEDITWIDGET_H

#include <QByteArray>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

class QtByteArrayEditWidget : public QWidget {
    Q_OBJECT

public:
    explicit QtByteArrayEditWidget(QWidget* parent = nullptr);

    QByteArray value() const { return m_bytes; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The dialog call: (ok out, bytes, parent, title) -> edited bytes. Tests
    // replace it; by default QByteArrayDialog::getByteArray.
    typedef std::function<QByteArray(bool*, const QByteArray&, QWidget*, const QString&)> DialogFunction;
    static void setDialogFunction(DialogFunction function);

public Q_SLOTS:
    // Shows the bytes; emits nothing.
    void setValue(const QByteArray& value);

Q_SIGNALS:
    void valueChanged(const QByteArray& value);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void paintEvent(QPaintEvent*) override;

private Q_SLOTS:
    void buttonClicked();

private:
    QByteArray m_bytes;
    QLabel* m_label;
    QToolButton* m_button;
    bool m_readOnly = false;
};

#endif
