// The GUI program's settings stores as the widget tests publish them: two INI
// stores in a temporary folder and the non-default map, published once on the
// application object for the whole test program (the settings helpers keep
// the addresses they find), emptied by each test that looks at them.
#ifndef VORNGUI_TESTS_PUBLISHEDSETTINGS_H
#define VORNGUI_TESTS_PUBLISHEDSETTINGS_H

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "GuiSettings.h"

struct PublishedSettings {
    QTemporaryDir folder;
    QSettings internal{folder.filePath("internal.ini"), QSettings::IniFormat};
    QSettings user{folder.filePath("public.ini"), QSettings::IniFormat};
    NonDefaultSettingsMap nonDefault;

    // Published on first use; lives until the process ends.
    static PublishedSettings& instance() {
        static PublishedSettings* settings = [] {
            auto* s = new PublishedSettings;
            QCoreApplication* app = QCoreApplication::instance();
            app->setProperty("pVORNSettings", qlonglong(reinterpret_cast<quintptr>(&s->internal)));
            app->setProperty("pUserSettings", qlonglong(reinterpret_cast<quintptr>(&s->user)));
            app->setProperty("pNonDefaultSettingsMap", qlonglong(reinterpret_cast<quintptr>(&s->nonDefault)));
            return s;
        }();
        return *settings;
    }

    static PublishedSettings& cleared() {
        PublishedSettings& s = instance();
        s.internal.clear();
        s.user.clear();
        s.nonDefault.clear();
        return s;
    }
};

#endif
