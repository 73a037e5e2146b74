// A modal dialog that edits a byte array as hexadecimal text (pairs of digits,
// blanks allowed between them).
#ifndef VORNGUI_QBYTEARRAYDIALOG_H
#define VORNGUI_QBYTEARRAYDIALOG_H

#include <QByteArray>
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

class QByteArrayDialog : public QDialog {
    Q_OBJECT

public:
    explicit QByteArrayDialog(QWidget* parent = nullptr);

    // The bytes of the text; *ok false when the text is not whole bytes of
    // hexadecimal digits.
    QByteArray value(bool* ok = nullptr) const;
    void setValue(const QByteArray& bytes);

    // Runs the dialog modally; *ok tells whether it was accepted. Returns the
    // edited bytes when accepted, `bytes` otherwise.
    static QByteArray getByteArray(bool* ok, const QByteArray& bytes, QWidget* parent, const QString& title);

private Q_SLOTS:
    void textChanged();

private:
    QPlainTextEdit* m_edit;
    QLabel* m_status;
    QDialogButtonBox* m_buttons;
};

#endif
