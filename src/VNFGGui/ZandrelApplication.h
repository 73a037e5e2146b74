// The program's application object in the normal and camera-control modes: a
// thin QApplication whose slots scripts can reach through the meta-object
// system.
#ifndef VNFGGUI_ZANDRELAPPLICATION_H
#define VNFGGUI_ZANDRELAPPLICATION_H

#include <QApplication>
#include <QString>

class ZandrelApplication : public QApplication {
    Q_OBJECT

public:
    ZandrelApplication(int& argc, char** argv);
    ~ZandrelApplication() override;

public slots:
    void showFullScreen() {}
    void showNormal() {}
    int exec() { return QApplication::exec(); }
    void logString(QString text);
};

#endif
