// One named item of the property browser: the texts and flags every row shows
// and its place in a property tree. Its typed value lives in the manager that
// created it.
#ifndef VORNGUI_QTPROPERTY_H
#define VORNGUI_QTPROPERTY_H

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <memory>

class QtAbstractPropertyManager;
class QtPropertyPrivate;

class QtProperty {
public:
    virtual ~QtProperty();

    QtAbstractPropertyManager* propertyManager() const;
    QList<QtProperty*> subProperties() const;
    QSet<QtProperty*> parentProperties() const;

    QString toolTip() const;
    QString statusTip() const;
    QString whatsThis() const;
    QString propertyName() const;
    QString displayName() const;
    QString description() const;
    bool isEnabled() const;
    bool isModified() const;
    bool isPersistent() const;
    bool canPersist() const;

    bool hasValue() const;
    QIcon valueIcon() const;
    QString valueText() const;
    QString displayText() const;

    // Each setter stores and notifies only when the value differs.
    void setToolTip(const QString& text);
    void setStatusTip(const QString& text);
    void setWhatsThis(const QString& text);
    void setPropertyName(const QString& text);
    void setDisplayName(const QString& text);
    void setDescription(const QString& text);
    void setEnabled(bool enable);
    void setModified(bool modified);
    void setCanPersist(bool canPersist);
    void setPersistent(bool persistent);

    void addSubProperty(QtProperty* property);
    void insertSubProperty(QtProperty* property, QtProperty* afterProperty);
    void removeSubProperty(QtProperty* property);

protected:
    explicit QtProperty(QtAbstractPropertyManager* manager);
    // Makes the manager emit propertyChanged(this).
    void propertyChanged();

private:
    QtProperty(const QtProperty&) = delete;
    QtProperty& operator=(const QtProperty&) = delete;

    std::unique_ptr<QtPropertyPrivate> d_ptr;
    friend class QtAbstractPropertyManager;
};

Q_DECLARE_METATYPE(QtProperty*)

#endif
