#include "ViewResources.h"

#include <QtGlobal>

static void registerMainWindowResources() {
    Q_INIT_RESOURCE(mainwindow);
}

void InitViewResources() {
    static const bool registered = (registerMainWindowResources(), true);
    (void)registered;
}
