// Edits date properties in a QDateEdit with a calendar pop-up, within the
// property's range.
#ifndef VORNGUI_QTDATEEDITFACTORY_H
#define VORNGUI_QTDATEEDITFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtDatePropertyManager.h"

class QtDateEditFactoryPrivate;

class QtDateEditFactory : public QtAbstractEditorFactory<QtDatePropertyManager> {
    Q_OBJECT

public:
    explicit QtDateEditFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtDateEditFactory() override;
    using QtAbstractEditorFactory<QtDatePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtDatePropertyManager* manager) override;
    // Gives the new editor the property's current range and value before connecting its signals.
    QWidget* createEditor(QtDatePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtDatePropertyManager* manager) override;

private Q_SLOTS:
    // Brings the open editors of the property up to date without their signals firing.
    void slotPropertyChanged(QtProperty* property, const QDate& value);
    // Relies on sender() to tell which editor changed.
    void slotSetValue(const QDate& value);
    // Sets the value again too, since a narrower range may have moved it.
    void slotRangeChanged(QtProperty* property, const QDate& min, const QDate& max);
    void slotEditorDestroyed(QObject* object);

private:
    // Owns the editor bookkeeping; its type is incomplete here, so the destructor is defined in
    // the .cpp file.
    std::unique_ptr<QtDateEditFactoryPrivate> d_ptr;
    friend class QtDateEditFactoryPrivate;
    Q_DISABLE_COPY(QtDateEditFactory)
};

#endif
