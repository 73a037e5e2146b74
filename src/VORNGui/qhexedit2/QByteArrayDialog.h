// A modal dialog that edits a byte array in a hex editor (overwrite mode,
// address column, no ASCII column).
#ifndef VORNGUI_QBYTEARRAYDIALOG_H
#define VORNGUI_QBYTEARRAYDIALOG_H

#include <QByteArray>
#include <QDialog>

class QDialogButtonBox;
class QHexEdit;

class QByteArrayDialog : public QDialog {
    Q_OBJECT

public:
    explicit QByteArrayDialog(QWidget* parent = nullptr);

    // All bytes of the editor, edits included.
    QByteArray value() const;
    QHexEdit* hexEdit() const { return m_hexEdit; }

    // Runs the dialog modally; *ok tells whether it was accepted. Returns the
    // edited bytes when accepted, `bytes` otherwise.
    static QByteArray getByteArray(bool* ok, const QByteArray& bytes, QWidget* parent, const QString& title);

public Q_SLOTS:
    void setValue(const QByteArray& bytes);

private:
    QHexEdit* m_hexEdit;
    QDialogButtonBox* m_buttons;
};

#endif
