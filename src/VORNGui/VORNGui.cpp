#include "VORNGui.h"

QString VORNGui::byteArrayAsText(const QByteArray& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0xF]);
        text += QLatin1Char(' ');
    }
    return text;
}

#include <QMetaType>

#include "QtProperty.h"
#include "VORNGuiTypes.h"

namespace {
// Signals carry vn_int64_t by that name; registered so that queued
// connections and signal spies know it.
const int vornGuiInt64MetaType = qRegisterMetaType<vn_int64_t>("vn_int64_t");
const int vornGuiPropertyMetaType = qRegisterMetaType<QtProperty*>("QtProperty*");
}  // namespace
