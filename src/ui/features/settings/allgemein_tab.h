#pragma once

#include "foundation/platform/blocking_io.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class AboutCard;
class LicensesCard;
class TabColumn;
class AutoUpdater;
class InfoBar;
class ToggleSwitch;
class UrlOpener;
class ViewPreferences;
struct ProductInfo;

/// "Information": the product card, and the update check started from it. The outcome of a
/// check is shown below the card: the newer version with a button that opens its download
/// address, or that the program is up to date. A failed check shows nothing. Below them the
/// open-source licences of the shipped components. With the user's view preferences, the
/// switch "Kompakte Ansicht" between them: it takes effect the next time the orders open.
class AllgemeinTab : public QWidget
{
    Q_OBJECT

public:
    AllgemeinTab(const ProductInfo &product, AutoUpdater &updater, UrlOpener &urlOpener, BlockingIo io = BlockingIo(),
                 QWidget *parent = nullptr);
    /// As above, with the switch "Kompakte Ansicht" that writes `preferences` at once.
    AllgemeinTab(const ProductInfo &product, AutoUpdater &updater, UrlOpener &urlOpener, BlockingIo io,
                 ViewPreferences *preferences, QWidget *parent = nullptr);

    AboutCard *aboutCard() const { return m_card; }
    LicensesCard *licensesCard() const { return m_licenses; }
    /// "Kompakte Ansicht"; none without view preferences.
    ToggleSwitch *compactSwitch() const { return m_compact; }
    bool isCheckingForUpdates() const { return m_checking; }
    /// The outcome of the last check; none before one succeeded.
    InfoBar *outcomeBar() const;

Q_SIGNALS:
    /// A check started here has ended, whatever its outcome.
    void updateCheckFinished();

private:
    QWidget *_buildCompactRow(ViewPreferences &preferences);
    QCoro::Task<> _checkForUpdates();
    void _setChecking(bool checking);

    AutoUpdater &m_updater;
    UrlOpener &m_urlOpener;
    QUrl m_feedUrl;
    TabColumn *m_body;
    AboutCard *m_card;
    LicensesCard *m_licenses;
    ToggleSwitch *m_compact = nullptr;
    QPointer<InfoBar> m_outcome;
    bool m_checking = false;
};
