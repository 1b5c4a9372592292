#pragma once

#include <QFrame>
#include <QString>
#include <QUrl>

class IconLabelButton;
class QLabel;

/// The product's card: its name, the version ("…" until known), the maker with its web
/// address (selectable), and the button that checks for updates.
class AboutCard : public QFrame
{
    Q_OBJECT

public:
    AboutCard(const QString &version, const QUrl &makerUrl, QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }
    QLabel *makerUrlLabel() const { return m_makerUrl; }
    IconLabelButton *updateButton() const { return m_update; }

    /// "Version " and the version text, or "…" for an empty one.
    static QString versionText(const QString &version);

private:
    QLabel *m_version;
    QLabel *m_makerUrl;
    IconLabelButton *m_update;
};
