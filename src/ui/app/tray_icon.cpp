#include "ui/app/tray_icon.h"

#include "ui/app/app_icon.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_open(m_menu->addAction(QStringLiteral("Velmora öffnen")))
    , m_quit(m_menu->addAction(QStringLiteral("Velmora beenden")))
    , m_tray(new QSystemTrayIcon(this))
{
    m_menu->setAccessibleName(QStringLiteral("Velmora"));
    // Windows gives menus a font of their own; the tray's menu speaks in the window's font.
    m_menu->setFont(QApplication::font());
    m_tray->setContextMenu(m_menu.get());
    connect(m_open, &QAction::triggered, this, &TrayIcon::openRequested);
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT openRequested();
    });
    m_status = TrayStatus::describe(false, false, std::nullopt, {});
    m_tray->setIcon(markedIcon(m_status.healthy));
    m_tray->setToolTip(m_status.toolTip());
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::show()
{
    m_tray->show();
}

void TrayIcon::setStatus(const TrayStatus &status)
{
    if (status == m_status)
        return;
    if (status.healthy != m_status.healthy)
        m_tray->setIcon(markedIcon(status.healthy));
    m_status = status;
    m_tray->setToolTip(status.toolTip());
}

void TrayIcon::showMessage(const QString &title, const QString &text)
{
    m_tray->showMessage(title, text, markedIcon(m_status.healthy));
}

QString TrayIcon::toolTip() const
{
    return m_tray->toolTip();
}

QIcon TrayIcon::icon() const
{
    return m_tray->icon();
}

QIcon TrayIcon::markedIcon(bool healthy)
{
    const QIcon base = AppIcon::build();
    const Theme theme;
    QIcon marked;
    for (const int size : {16, 20, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A filled dot with a white ring, so that it stands out on the icon and on any task bar.
        const qreal diameter = size * 0.5;
        const QRectF dot(size - diameter, size - diameter, diameter, diameter);
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
        painter.setBrush(healthy ? theme.success : theme.danger);
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}
