#include "ui/widgets/view_preferences.h"

#include <QSettings>

namespace {

const QString CompactCardsKey = QStringLiteral("view/compactCards");

} // namespace

ViewPreferences::ViewPreferences(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

ViewPreferences::~ViewPreferences() = default;

bool ViewPreferences::compactCards() const
{
    return m_settings->value(CompactCardsKey, false).toBool();
}

void ViewPreferences::setCompactCards(bool compact)
{
    if (compact == compactCards())
        return;
    m_settings->setValue(CompactCardsKey, compact);
    // Written now, so a crash or a second instance does not lose the choice.
    m_settings->sync();
    Q_EMIT compactCardsChanged(compact);
}
