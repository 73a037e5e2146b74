// Edits enumeration properties in a combo box in which disabled entries are
// greyed out and cannot be chosen.
#ifndef VORNGUI_QTENUMEDITORFACTORY_H
#define VORNGUI_QTENUMEDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtEnumPropertyManager.h"

class QtEnumEditorFactoryPrivate;

class QtEnumEditorFactory : public QtAbstractEditorFactory<QtEnumPropertyManager> {
    Q_OBJECT

public:
    explicit QtEnumEditorFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtEnumEditorFactory() override;
    using QtAbstractEditorFactory<QtEnumPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtEnumPropertyManager* manager) override;
    // Where the enable flags of the entries are applied; the slots below carry names, icons and
    // values, but no flags.
    QWidget* createEditor(QtEnumPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtEnumPropertyManager* manager) override;

private Q_SLOTS:
    // The value is an entry index and may be -1, which clears the selection of the combo box.
    void slotPropertyChanged(QtProperty* property, int value);
    void slotEnumNamesChanged(QtProperty* property, const QStringList& names);
    void slotEnumIconsChanged(QtProperty* property, const QMap<int, QIcon>& icons);
    // Finds its property through sender(), so it must be invoked by the signal of an editor and
    // not called directly.
    void slotSetValue(int value);
    // The object is past its QComboBox destructor when destroyed() arrives, so its address can be
    // looked up but its combo box methods must not be called.
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtEnumEditorFactoryPrivate> d_ptr;
    friend class QtEnumEditorFactoryPrivate;
    Q_DISABLE_COPY(QtEnumEditorFactory)
};

#endif
