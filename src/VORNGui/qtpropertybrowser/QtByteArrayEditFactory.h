// Edits byte-array properties in a QtByteArrayEditWidget: the hex text and a
// "..." button that opens the byte-array dialog (disabled while read-only).
#ifndef VORNGUI_QTBYTEARRAYEDITFACTORY_H
#define VORNGUI_QTBYTEARRAYEDITFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtByteArrayPropertyManager.h"

class QtByteArrayEditFactoryPrivate;

class QtByteArrayEditFactory : public QtAbstractEditorFactory<QtByteArrayPropertyManager> {
    Q_OBJECT

public:
    explicit QtByteArrayEditFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtByteArrayEditFactory() override;
    using QtAbstractEditorFactory<QtByteArrayPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtByteArrayPropertyManager* manager) override;
    QWidget* createEditor(QtByteArrayPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtByteArrayPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QByteArray& value);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue(const QByteArray& value);
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtByteArrayEditFactoryPrivate> d_ptr;
    friend class QtByteArrayEditFactoryPrivate;
    Q_DISABLE_COPY(QtByteArrayEditFactory)
};

#endif
