// The tray icon of service-control mode, behind a small interface: the
// program uses the system tray; tests (offscreen, or a display without a
// tray) install a factory that records the calls.
#ifndef VNFGGUI_VIEWS_TRAYICON_H
#define VNFGGUI_VIEWS_TRAYICON_H

#include <QIcon>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual QIcon icon() const = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual QMenu* contextMenu() const = 0;
    virtual void setVisible(bool visible) = 0;
    // A balloon; the icon's own signals stay quiet meanwhile.
    virtual void showMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                             int milliseconds) = 0;
    // The icon's activations, for the window's "Show" handling.
    virtual QObject* signalSource() = 0;

    // Makes the icon for its owner; the default makes a system-tray icon.
    static std::function<std::unique_ptr<TrayIcon>(QObject* owner)> create;
};

#endif
