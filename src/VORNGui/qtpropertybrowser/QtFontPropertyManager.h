// Holds fonts, shown as "[family, size]" with an "A" drawn in the font, and
// edited through "Family", "Point Size", "Bold", "Italic", "Underline",
// "Strikeout" and "Kerning" sub-properties. The family list follows the
// application's font database (a burst of changes is handled once).
#ifndef VORNGUI_QTFONTPROPERTYMANAGER_H
#define VORNGUI_QTFONTPROPERTYMANAGER_H

#include <QFont>

#include "QtAbstractPropertyManager.h"

class QtBoolPropertyManager;
class QtEnumPropertyManager;
class QtIntPropertyManager;
class QtFontPropertyManagerPrivate;

class QtFontPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtFontPropertyManager(QObject* parent = nullptr);
    ~QtFontPropertyManager() override;

    QtIntPropertyManager* subIntPropertyManager() const;
    QtEnumPropertyManager* subEnumPropertyManager() const;
    QtBoolPropertyManager* subBoolPropertyManager() const;
    QFont value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QFont& val);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QFont& val);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private Q_SLOTS:
    void slotFontDatabaseChanged();
    void slotFontDatabaseDelayedChange();

private:
    std::unique_ptr<QtFontPropertyManagerPrivate> d_ptr;
    friend class QtFontPropertyManagerPrivate;
    Q_DISABLE_COPY(QtFontPropertyManager)
};

#endif
