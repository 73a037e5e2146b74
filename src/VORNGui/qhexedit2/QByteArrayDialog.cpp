#include "QByteArrayDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "VORNGui.h"

QByteArrayDialog::QByteArrayDialog(QWidget* parent)
    : QDialog(parent), m_edit(new QPlainTextEdit), m_status(new QLabel),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)) {
    setObjectName(QStringLiteral("QByteArrayDialog"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(m_status);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &QByteArrayDialog::textChanged);
}

QByteArray QByteArrayDialog::value(bool* ok) const {
    QString digits = m_edit->toPlainText();
    digits.remove(QRegExp(QStringLiteral("\\s")));
    const bool valid = digits.size() % 2 == 0 && !digits.contains(QRegExp(QStringLiteral("[^0-9A-Fa-f]")));
    if (ok) *ok = valid;
    return valid ? QByteArray::fromHex(digits.toLatin1()) : QByteArray();
}

void QByteArrayDialog::setValue(const QByteArray& bytes) { m_edit->setPlainText(VORNGui::byteArrayAsText(bytes).trimmed()); }

void QByteArrayDialog::textChanged() {
    bool ok = false;
    const QByteArray bytes = value(&ok);
    m_status->setText(ok ? tr("%n byte(s)", nullptr, bytes.size()) : tr("Not whole bytes of hexadecimal digits"));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

QByteArray QByteArrayDialog::getByteArray(bool* ok, const QByteArray& bytes, QWidget* parent, const QString& title) {
    QByteArrayDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setValue(bytes);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *ok = accepted;
    return accepted ? dialog.value() : bytes;
}
