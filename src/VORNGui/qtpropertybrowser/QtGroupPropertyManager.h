// Makes properties without value that only gather sub-properties (category
// rows).
#ifndef VORNGUI_QTGROUPPROPERTYMANAGER_H
#define VORNGUI_QTGROUPPROPERTYMANAGER_H

#include "QtAbstractPropertyManager.h"

// Overrides the value hooks to do nothing: with hasValue false there is no data to set up or drop.
class QtGroupPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtGroupPropertyManager(QObject* parent = nullptr) : QtAbstractPropertyManager(parent) {}
    // Runs before the base destructor, while this class's overrides still apply.
    ~QtGroupPropertyManager() override { clear(); }

protected:
    bool hasValue(const QtProperty*) const override { return false; }
    void initializeProperty(QtProperty*) override {}
    void uninitializeProperty(QtProperty*) override {}
};

#endif
