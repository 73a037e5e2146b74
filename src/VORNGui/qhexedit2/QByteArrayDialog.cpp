/*
 * Wraps a hex editor and an OK/Cancel row in a dialog. The bytes live in the editor alone:
 * setValue() loads them and value() reads them back with the edits, so a cancelled dialog leaves
 * the caller's array untouched.
 */
#include "QByteArrayDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "QHexEdit.h"

QByteArrayDialog::QByteArrayDialog(QWidget* parent)
    : QDialog(parent), m_hexEdit(new QHexEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("QByteArrayDialog"));
    resize(499, 300);
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_hexEdit->setObjectName(QStringLiteral("hexEdit"));
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_hexEdit);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_hexEdit->setAsciiArea(false);
    m_hexEdit->setOverwriteMode(true);
    m_hexEdit->setReadOnly(false);
    m_hexEdit->setAddressArea(true);
    // A minimum: the editor widens the column when its address offset needs more digits.
    m_hexEdit->setAddressWidth(4);
}

QByteArray QByteArrayDialog::value() const {
    return m_hexEdit->data();
}

void QByteArrayDialog::setValue(const QByteArray& bytes) {
    // Also clears the editor's undo steps and puts its cursor at the start.
    m_hexEdit->setData(bytes);
}

// Blocks in exec() until the user decides. `ok` is written in both cases and must not be null.
QByteArray QByteArrayDialog::getByteArray(bool* ok, const QByteArray& bytes, QWidget* parent, const QString& title) {
    QByteArrayDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setValue(bytes);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *ok = accepted;
    return accepted ? dialog.value() : bytes;
}
