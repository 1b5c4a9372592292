#pragma once

#include <QObject>

#include <memory>

class QSettings;

/// How each Windows user likes the window to look, kept in that user's own settings (on
/// Windows the registry under HKEY_CURRENT_USER), not in the order store: two users of one
/// workstation each keep their own choice.
class ViewPreferences : public QObject
{
    Q_OBJECT

public:
    /// Reads and writes `settings`; tests hand in one backed by a temporary file.
    explicit ViewPreferences(std::unique_ptr<QSettings> settings, QObject *parent = nullptr);
    ~ViewPreferences() override;

    /// Whether order cards are drawn compact, on two lines; off until chosen.
    bool compactCards() const;
    void setCompactCards(bool compact);

Q_SIGNALS:
    void compactCardsChanged(bool compact);

private:
    std::unique_ptr<QSettings> m_settings;
};
