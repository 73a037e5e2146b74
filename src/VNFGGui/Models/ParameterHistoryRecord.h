// One feature value kept for the project file: the feature, its value as set
// or read, the name of its enumeration entry and the selector that governed
// it when it was recorded.
#ifndef ZANDREL_PARAMETERHISTORYRECORD_H
#define ZANDREL_PARAMETERHISTORYRECORD_H

#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

struct ParameterHistoryRecord {
    std::string name;
    QVariant value;
    std::string enumEntry;     // entry name of an enumeration feature, else empty
    std::string selectorName;  // empty when no selector governs the feature
    int64_t selectorValue = 0;
};

typedef std::vector<ParameterHistoryRecord> ParameterHistory;

// Parameter kinds of the model operations.
constexpr unsigned kCameraParameter = 0;
constexpr unsigned kGrabberParameter = 1;

// The camera slots of a grabber model.
constexpr int kCameraSlots = 16;

#endif
