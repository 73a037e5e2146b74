// What a parameter form asks of its owner beyond the model: documentation
// text, device-specific work after values and entries arrive and after a
// build, and the re-reading of values. The default delegate does nothing and
// documents nothing.
#ifndef VORNGUI_FORM_VORNPARAMETERSFORMABSTRACTDELEGATE_H
#define VORNGUI_FORM_VORNPARAMETERSFORMABSTRACTDELEGATE_H

#include <QString>

#include "NodeDescriptor.h"

class QtVariantProperty;

class VORNParametersFormAbstractDelegate {
public:
    // HTML documentation and code samples of a feature's property.
    virtual QString ConstructDocumentationText(QtVariantProperty* property) = 0;
    // A reported value was applied to a visible property.
    virtual void ParameterValueUpdated(const NodeDescriptor& descriptor) = 0;
    // The tree was built and the loaded configuration replayed.
    virtual void ConstructParametersBrowserModelSpecifics() = 0;
    // The user or the model asked for every value to be read again.
    virtual void RefreshValues() = 0;
    // An enumeration entry was added to the enumeration's property.
    virtual void NewParameterModelSpecifics(const NodeDescriptor& descriptor, QtVariantProperty* property) = 0;

    virtual ~VORNParametersFormAbstractDelegate() = default;
};

class VORNParametersFormDefaultDelegate : public VORNParametersFormAbstractDelegate {
public:
    QString ConstructDocumentationText(QtVariantProperty*) override { return QStringLiteral("not provided"); }
    void ParameterValueUpdated(const NodeDescriptor&) override {}
    void ConstructParametersBrowserModelSpecifics() override {}
    void RefreshValues() override {}
    void NewParameterModelSpecifics(const NodeDescriptor&, QtVariantProperty*) override {}
};

#endif
