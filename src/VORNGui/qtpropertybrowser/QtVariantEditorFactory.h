// The editor factory users bind to a QtVariantPropertyManager: it owns one
// typed factory per value type, hands the variant manager's typed managers to
// them, and answers an editor request by asking the typed factory of the
// property's type for an editor of the internal property.
#ifndef VORNGUI_QTVARIANTEDITORFACTORY_H
#define VORNGUI_QTVARIANTEDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtVariantPropertyManager.h"

class QtVariantEditorFactoryPrivate;

class QtVariantEditorFactory : public QtAbstractEditorFactory<QtVariantPropertyManager> {
    Q_OBJECT

public:
    explicit QtVariantEditorFactory(QObject* parent = nullptr);
    ~QtVariantEditorFactory() override;
    using QtAbstractEditorFactory<QtVariantPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtVariantPropertyManager* manager) override;
    QWidget* createEditor(QtVariantPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtVariantPropertyManager* manager) override;

private:
    std::unique_ptr<QtVariantEditorFactoryPrivate> d_ptr;
    Q_DISABLE_COPY(QtVariantEditorFactory)
};

#endif
