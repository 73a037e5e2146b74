/*
 * Adapts Qt's system tray icon to the TrayIcon interface by forwarding the calls, and sets the
 * default factory that makes one for an owner.
 */
#include "TrayIcon.h"

namespace {

class SystemTrayIcon : public TrayIcon {
public:
    explicit SystemTrayIcon(QObject* owner) : m_icon(new QSystemTrayIcon(owner)) {}
    // The icon is also a child of its owner, so this wrapper must be destroyed before the owner
    // is.
    ~SystemTrayIcon() override { delete m_icon; }
    void setIcon(const QIcon& icon) override { m_icon->setIcon(icon); }
    QIcon icon() const override { return m_icon->icon(); }
    void setToolTip(const QString& text) override { m_icon->setToolTip(text); }
    void setContextMenu(QMenu* menu) override { m_icon->setContextMenu(menu); }
    QMenu* contextMenu() const override { return m_icon->contextMenu(); }
    void setVisible(bool visible) override { m_icon->setVisible(visible); }
    void showMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                     int milliseconds) override {
        // The earlier state is put back afterwards, so an icon whose signals were already blocked
        // stays blocked.
        const bool blocked = m_icon->blockSignals(true);
        m_icon->showMessage(title, text, icon, milliseconds);
        m_icon->blockSignals(blocked);
    }
    QObject* signalSource() override { return m_icon; }

private:
    QSystemTrayIcon* m_icon;
};

}  // namespace

std::function<std::unique_ptr<TrayIcon>(QObject*)> TrayIcon::create = [](QObject* owner) {
    return std::unique_ptr<TrayIcon>(new SystemTrayIcon(owner));
};
