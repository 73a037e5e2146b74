// Edits date-time properties in a QDateTimeEdit.
#ifndef VORNGUI_QTDATETIMEEDITFACTORY_H
#define VORNGUI_QTDATETIMEEDITFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtDateTimePropertyManager.h"

class QtDateTimeEditFactoryPrivate;

class QtDateTimeEditFactory : public QtAbstractEditorFactory<QtDateTimePropertyManager> {
    Q_OBJECT

public:
    explicit QtDateTimeEditFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtDateTimeEditFactory() override;
    using QtAbstractEditorFactory<QtDateTimePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtDateTimePropertyManager* manager) override;
    // Shows the current value first and connects the signals afterwards.
    QWidget* createEditor(QtDateTimePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtDateTimePropertyManager* manager) override;

private Q_SLOTS:
    // Updates the property's open editors with their signals blocked, so the value does not return
    // to the manager.
    void slotPropertyChanged(QtProperty* property, const QDateTime& value);
    // Finds the property through sender(), so it has to be called by an editor's signal.
    void slotSetValue(const QDateTime& value);
    void slotEditorDestroyed(QObject* object);

private:
    // Holds the links between editors and properties. The type is incomplete here, which is why
    // the destructor's body is in the .cpp file.
    std::unique_ptr<QtDateTimeEditFactoryPrivate> d_ptr;
    friend class QtDateTimeEditFactoryPrivate;
    Q_DISABLE_COPY(QtDateTimeEditFactory)
};

#endif
