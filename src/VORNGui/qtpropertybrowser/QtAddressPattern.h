// The validator pattern of an address text: N groups of `group` separated by
// `separator`, anchored at both ends.
#ifndef VORNGUI_QTADDRESSPATTERN_H
#define VORNGUI_QTADDRESSPATTERN_H

#include <QString>

inline QString qtAddressPattern(const QString& group, const QString& separator, int groups) {
    QString pattern = QLatin1Char('^') + group;
    for (int i = 1; i < groups; ++i) pattern += separator + group;
    return pattern + QLatin1Char('$');
}

#endif
