/*
 * Stores a text per property together with the pattern, echo mode and read-only flag that govern
 * it. All state sits in one map keyed by property; a record is created in initializeProperty and
 * removed in uninitializeProperty, and outside that span the getters return defaults and the
 * setters do nothing. Each setter ignores an unchanged setting, stores a new one first and then
 * signals, so a slot that reads back sees the new state.
 */
#include "QtStringPropertyManager.h"

#include <QMap>

class QtStringPropertyManagerPrivate {
public:
    struct Data {
        QString val;
        // In wildcard syntax "*" matches any text, the empty one included, so a new property
        // accepts everything until setRegExp narrows it.
        QRegExp regExp = QRegExp(QStringLiteral("*"), Qt::CaseSensitive, QRegExp::Wildcard);
        int echoMode = QLineEdit::Normal;
        bool readOnly = false;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtStringPropertyManager::QtStringPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtStringPropertyManagerPrivate) {}

// Cleared while d_ptr and this class's uninitializeProperty can still be reached; in the base
// destructor neither can.
QtStringPropertyManager::~QtStringPropertyManager() { clear(); }

QString QtStringPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QString() : it.value().val;
}

QRegExp QtStringPropertyManager::regExp(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    // An unknown property gives an empty QRegExp, not the "*" pattern a new one starts with.
    return it == d_ptr->m_values.cend() ? QRegExp() : it.value().regExp;
}

QLineEdit::EchoMode QtStringPropertyManager::echoMode(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QLineEdit::Normal : QLineEdit::EchoMode(it.value().echoMode);
}

bool QtStringPropertyManager::isReadOnly(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? false : it.value().readOnly;
}

QString QtStringPropertyManager::valueText(const QtProperty* property) const { return value(property); }

QString QtStringPropertyManager::displayText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    // A temporary QLineEdit does the masking, so the text matches what a real line edit would
    // show: "abc" in Password mode becomes three mask characters, in NoEcho mode an empty text.
    // Being a widget, it ties this method to the GUI thread and a running QApplication.
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::EchoMode(it.value().echoMode));
    edit.setText(it.value().val);
    return edit.displayText();
}

void QtStringPropertyManager::setValue(QtProperty* property, const QString& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QtStringPropertyManagerPrivate::Data data = it.value();
    if (data.val == val) return;
    // The whole text has to match: the wildcard "a*" accepts "abc" and refuses "xabc". An invalid
    // pattern is skipped and refuses nothing. A refused text leaves the old value in place without
    // a signal.
    if (data.regExp.isValid() && !data.regExp.exactMatch(val)) return;
    data.val = val;
    it.value() = data;
    emit propertyChanged(property);
    // Sends the local copy, because a slot on propertyChanged may already have altered or removed
    // the record.
    emit valueChanged(property, data.val);
}

void QtStringPropertyManager::setRegExp(QtProperty* property, const QRegExp& regExp) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QtStringPropertyManagerPrivate::Data data = it.value();
    if (data.regExp == regExp) return;
    // The stored text is not tested against the new pattern; it stays until the next setValue. The
    // shown text is unaffected, so propertyChanged is not emitted.
    data.regExp = regExp;
    it.value() = data;
    emit regExpChanged(property, data.regExp);
}

void QtStringPropertyManager::setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().echoMode == echoMode) return;
    it.value().echoMode = echoMode;
    // The echo mode alters displayText, so views have to be told even though the value is the
    // same.
    emit propertyChanged(property);
    emit echoModeChanged(property, echoMode);
}

void QtStringPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().readOnly == readOnly) return;
    it.value().readOnly = readOnly;
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtStringPropertyManager::initializeProperty(QtProperty* property) {
    // Assigns a fresh record, so settings left under the same key would be reset.
    d_ptr->m_values[property] = QtStringPropertyManagerPrivate::Data();
}

void QtStringPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
