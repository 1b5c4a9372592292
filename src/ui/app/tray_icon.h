#pragma once

#include "ui/app/tray_status.h"

#include <QIcon>
#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

/// The notification-area icon that stays while the window is hidden: the application's icon
/// with a green or red mark, the state as tooltip, and a menu to open or quit Velmora. A
/// double click opens the window as well.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    /// Whether the desktop shows tray icons at all.
    static bool isAvailable();

    void show();
    void setStatus(const TrayStatus &status);
    TrayStatus status() const { return m_status; }
    /// A balloon message under the icon.
    void showMessage(const QString &title, const QString &text);

    QString toolTip() const;
    QIcon icon() const;
    QMenu *menu() const { return m_menu.get(); }
    QAction *openAction() const { return m_open; }
    QAction *quitAction() const { return m_quit; }

    /// The application icon with a status mark in its lower right corner.
    static QIcon markedIcon(bool healthy);

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    std::unique_ptr<QMenu> m_menu;
    QAction *m_open;
    QAction *m_quit;
    QSystemTrayIcon *m_tray;
    TrayStatus m_status;
};
