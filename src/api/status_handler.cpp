/*
 * Builds the status page as one HTML string. statusPage() first awaits the orders, the active
 * systems and the settings, then asks the two callbacks for their state, sorts and groups the
 * orders, and only after that appends the markup section by section. Small helpers make the rows
 * and cells, and the static functions format times and state labels. The repositories and the
 * settings service are held as plain pointers, so they must outlive the handler and every page
 * still being built.
 */
#include "api/status_handler.h"

#include "workflow/settings_service.h"
#include "domain/entities/bvs_interface.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"

#include <QHash>

#include <algorithm>

namespace {

// The first four entries of allPatientStates count as pending, so the order of that list matters:
// a new state placed among them shifts which orders are listed.
constexpr int PendingStateCount = 4;

// The one place marker is the badge colour, filled in by arg(). A percent sign followed by a digit
// would become another marker; "100%" is left alone because a semicolon follows it.
const char *const Style = R"(body{font-family:-apple-system,BlinkMacSystemFont,"Helvetica Neue",Arial,"Segoe UI",sans-serif;background:#f9fafb;color:#111827;max-width:720px;margin:24px auto;padding:0 16px}
h1{font-size:24px;margin:0 0 4px}
h2{font-size:16px;margin:0 0 12px}
.sub{color:#6b7280;font-size:13px;margin-bottom:16px}
section{background:#fff;border:1px solid #e5e7eb;border-radius:10px;padding:16px;margin-bottom:16px}
.badge{color:#fff;font-weight:bold;padding:2px 10px;border-radius:10px;background:%1}
.ok{color:#16a34a;font-weight:bold}
.warn{color:#dc2626;font-weight:bold}
.label{color:#6b7280}
.muted{font-size:12px;color:#9ca3af;text-align:center}
table{width:100%;border-collapse:collapse}
th{color:#6b7280;font-size:11px;text-transform:uppercase;text-align:left;padding:6px 4px}
td{padding:6px 4px;border-top:1px solid #e5e7eb}
tr:last-child td{border-bottom:none}
.row{display:flex;justify-content:space-between;padding:6px 0;border-bottom:1px solid #e5e7eb}
.row:last-child{border-bottom:none})";

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Both arguments go in as HTML, which lets callers pass spans; plain text from outside has to go
// through escaped() first.
QString row(const QString &label, const QString &value)
{
    return QStringLiteral("<div class=\"row\"><span class=\"label\">%1</span><span>%2</span></div>\n").arg(label, value);
}

QString flagSpan(bool on, const QString &onText, const QString &offText)
{
    return on ? QStringLiteral("<span class=\"ok\">%1</span>").arg(onText)
              : QStringLiteral("<span class=\"warn\">%1</span>").arg(offText);
}

// Emphasis starts at 1, so a zero stays plain even where emphasis is asked for.
QString countCell(int count, bool emphasise)
{
    if (emphasise && count >= 1)
        return QStringLiteral("<td style=\"text-align:right;font-weight:bold;color:#1d4ed8\">%1</td>").arg(count);
    return QStringLiteral("<td style=\"text-align:right\">%1</td>").arg(count);
}

QString interfaceRow(const QString &label, const QList<System> &systems, bool flag, int pending)
{
    // Without a system the flag and the count are not shown; one cell spans the remaining three of
    // the table's four columns.
    if (systems.isEmpty()) {
        return QStringLiteral("<tr><td>%1</td><td colspan=\"3\" style=\"color:#9ca3af\">nicht konfiguriert</td></tr>")
            .arg(label);
    }
    QStringList names;
    for (const System &system : systems)
        names.append(escaped(system.name));
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td style=\"color:#6b7280;font-size:13px\">%3</td>%4</tr>")
        .arg(label, flagSpan(flag, QStringLiteral("aktiv"), QStringLiteral("Fehler")), names.join(QStringLiteral(", ")),
             countCell(pending, true));
}

} // namespace

StatusHandler::StatusHandler(std::function<bool()> isProcessingRunning, std::function<bool()> isSidexisInboxRunning,
                             IPatientRepository *orders, quint16 port, SettingsService *settings,
                             ISystemRepository *systems, QString version)
    : m_isProcessingRunning(std::move(isProcessingRunning))
    , m_isSidexisInboxRunning(std::move(isSidexisInboxRunning))
    , m_orders(orders)
    , m_port(port)
    , m_settings(settings)
    , m_systems(systems)
    , m_version(std::move(version))
    , m_startTime(QDateTime::currentDateTime())
{
}

QCoro::Task<ApiReply> StatusHandler::statusPage(ApiRequest)
{
    // Indexed in step with allPatientStates, so its size must not be smaller than that list.
    std::array<int, 6> counts{};
    QList<Patient> pending;
    for (size_t i = 0; i < allPatientStates.size(); ++i) {
        const QList<Patient> orders = co_await m_orders->getByStateWithoutPortrait(allPatientStates[i]);
        // Hidden orders are counted here but left out of the pending list: three orders with one
        // hidden add 3 to the count and 2 to the list.
        counts[i] = static_cast<int>(orders.size());
        if (i < PendingStateCount) {
            for (const Patient &order : orders) {
                if (!order.hidden)
                    pending.append(order);
            }
        }
    }
    const QList<System> active = co_await m_systems->getActive();
    const Setting setting = co_await m_settings->get();
    // Asked once, after the last co_await, so the heading, the badge and the table rows all show
    // the same state.
    const bool ready = m_isProcessingRunning();
    const bool sidexisRunning = m_isSidexisInboxRunning();

    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0);
    // Newest first. An order without a creation time is treated as from 1970 and so sorts behind
    // recent ones, and the stable sort keeps equal times in the order they were read.
    std::stable_sort(pending.begin(), pending.end(), [&epoch](const Patient &a, const Patient &b) {
        return a.createdAt.value_or(epoch) > b.createdAt.value_or(epoch);
    });

    // Both maps are keyed by the system's bvs value; if two active systems share one, the later
    // replaces the earlier.
    QHash<QString, QString> names;
    QHash<QString, QString> interfaces;
    QList<System> vddsSystems;
    QList<System> sidexisSystems;
    for (const System &system : active) {
        names.insert(system.bvs, system.name);
        // Any interface not called "SLIDA" goes to the VDDS list, so a new kind would appear in
        // that row until it gets a case of its own.
        interfaces.insert(system.bvs, BvsInterface::name(system.bvsInterface));
        (BvsInterface::name(system.bvsInterface) == QLatin1String("SLIDA") ? sidexisSystems : vddsSystems).append(system);
    }
    int sidexisPending = 0;
    // An order whose bvs matches no active system falls back to VDDS, so each pending order lands
    // in exactly one of the two counts: 5 orders with 2 for SLIDA give 2 and 3.
    for (const Patient &order : pending) {
        if (interfaces.value(order.bvs, QStringLiteral("VDDS")) == QLatin1String("SLIDA"))
            ++sidexisPending;
    }
    const int vddsPending = static_cast<int>(pending.size()) - sidexisPending;
    // Summed from the counts, which include hidden orders, so this may be larger than the pending
    // list.
    int pendingTotal = 0;
    for (int i = 0; i < PendingStateCount; ++i)
        pendingTotal += counts[static_cast<size_t>(i)];
    // A missing key and an empty one are both shown as not configured.
    const bool keyConfigured = setting.apiKey && !setting.apiKey->isEmpty();
    // Taken from the wall clock, so setting the system time changes the uptime shown.
    const qint64 uptime = m_startTime.secsTo(QDateTime::currentDateTime());

    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
                           "<meta http-equiv=\"refresh\" content=\"30\">\n"
                           "<title>Velmora – Status</title>\n<style>\n");
    html += QString::fromUtf8(Style).arg(ready ? QStringLiteral("#16a34a") : QStringLiteral("#dc2626"));
    html += QStringLiteral("\n</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>%1 Velmora</h1>\n").arg(ready ? QStringLiteral("🟢") : QStringLiteral("🔴"));
    html += QStringLiteral("<div class=\"sub\">Version %1 &nbsp;·&nbsp; Seite aktualisiert automatisch alle 30 "
                           "Sekunden</div>\n")
                .arg(escaped(m_version));

    html += QStringLiteral("<section>\n<h2>Systemstatus</h2>\n");
    html += row(QStringLiteral("Status"), QStringLiteral("<span class=\"badge\">%1</span>")
                                              .arg(ready ? QStringLiteral("Bereit") : QStringLiteral("Nicht bereit")));
    html += row(QStringLiteral("Gestartet um"), isoLocal(m_startTime));
    html += row(QStringLiteral("Laufzeit"), formatUptime(uptime));
    // Whoever receives this page was answered by the server, so the flag is fixed and the other
    // text can stay empty.
    html += row(QStringLiteral("REST-Server (Port %1)").arg(m_port), flagSpan(true, QStringLiteral("aktiv"), {}));
    html += row(QStringLiteral("Hintergrundservice"), flagSpan(ready, QStringLiteral("aktiv"), QStringLiteral("inaktiv")));
    html += row(QStringLiteral("API-Key (optional)"),
                flagSpan(keyConfigured, QStringLiteral("konfiguriert"), QStringLiteral("nicht konfiguriert")));
    html += QStringLiteral("</section>\n");

    // DONE is shown together with MMOEXPORT_DELETE: both are finished orders.
    html += QStringLiteral("<!--\n<section>\n<h2>Aufträge (%1 ausstehend)</h2>\n<table>\n"
                           "<thead><tr><th>Status</th><th style=\"text-align:right\">Anzahl</th></tr></thead>\n<tbody>\n")
                .arg(pendingTotal);
    // These rows land inside an HTML comment: they are sent with the page but not displayed, and
    // nothing in them may contain the closing mark of that comment.
    QStringList stateRows;
    // Stops before the last state, whose count is added to the row before it. This needs done to
    // come directly after mmoexportDelete in the list: counts of 7 and 5 give one row with 12.
    for (size_t i = 0; i + 1 < allPatientStates.size(); ++i) {
        const PatientState state = allPatientStates[i];
        const bool finished = state == PatientState::mmoexportDelete;
        const int count = finished ? counts[i] + counts[i + 1] : counts[i];
        stateRows.append(QStringLiteral("<tr><td>%1</td>%2</tr>").arg(stateLabel(state), countCell(count, !finished)));
    }
    html += stateRows.join(QLatin1Char('\n'));
    html += QStringLiteral("\n</tbody>\n</table>\n</section>\n-->\n");

    html += QStringLiteral("<section>\n<h2>Schnittstellen</h2>\n<table>\n<thead><tr><th>Interface</th><th>Status</th>"
                           "<th>Systeme</th><th style=\"text-align:right\">Ausstehend</th></tr></thead>\n<tbody>\n");
    // The two rows have different sources for their status: VDDS follows the background
    // processing, SIDEXIS its own inbox callback.
    html += interfaceRow(QStringLiteral("VDDS"), vddsSystems, ready, vddsPending);
    html += QLatin1Char('\n');
    html += interfaceRow(QStringLiteral("SIDEXIS"), sidexisSystems, sidexisRunning, sidexisPending);
    html += QStringLiteral("\n</tbody>\n</table>\n</section>\n");

    html += QStringLiteral("<section>\n<h2>Ausstehende Aufträge</h2>\n<table>\n<thead><tr><th>Datum</th><th>Patient</th>"
                           "<th>BVS</th><th>Status</th></tr></thead>\n<tbody>\n");
    if (pending.isEmpty()) {
        html += QStringLiteral("<tr><td colspan=\"4\" style=\"color:#6b7280\">Keine ausstehenden Aufträge</td></tr>");
    } else {
        QStringList orderRows;
        for (const Patient &order : pending) {
            // The order's own date is preferred for display, while the sort used createdAt alone,
            // so the dates shown need not descend.
            const std::optional<QDateTime> when = order.date ? order.date : order.createdAt;
            // Joining only the parts that exist avoids a stray comma when the first or last name
            // is empty.
            QStringList nameParts;
            if (!order.lastname.isEmpty())
                nameParts.append(order.lastname);
            if (!order.firstname.isEmpty())
                nameParts.append(order.firstname);
            // A state text that is not recognised is shown as stored, and a bvs value without an
            // active system likewise, rather than leaving the cell empty.
            const std::optional<PatientState> state = tryFromSqlValue(order.state);
            orderRows.append(QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                                 .arg(when ? isoDate(*when) : QStringLiteral("–"),
                                      escaped(nameParts.join(QStringLiteral(", "))),
                                      escaped(names.value(order.bvs, order.bvs)),
                                      state ? stateLabel(*state) : escaped(order.state)));
        }
        html += orderRows.join(QLatin1Char('\n'));
    }
    html += QStringLiteral("\n</tbody>\n</table>\n</section>\n");
    html += QStringLiteral("<div class=\"muted\">localhost:%1/status &nbsp;·&nbsp; Velmora von Kaltmark GmbH</div>\n"
                           "</body>\n</html>\n")
                .arg(m_port);
    co_return ApiReply::html(200, html.toUtf8());
}

QString StatusHandler::isoLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy  HH:mm:ss"));
}

QString StatusHandler::isoDate(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString StatusHandler::formatUptime(qint64 seconds)
{
    // Minutes and seconds are padded to two digits: 93789 seconds give 26 hours, 1563 % 60 = 3
    // minutes and 9 seconds, so "26h 03m 09s".
    return QStringLiteral("%1h %2m %3s")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString StatusHandler::stateLabel(PatientState state)
{
    // With no default case, compilers can warn when a new state lacks a label; a value outside the
    // list gets an empty string. The two finished states share one label, matching their joined
    // row in the table.
    switch (state) {
    case PatientState::patdatimport: return QStringLiteral("Übertragung läuft");
    case PatientState::mmoinfexport: return QStringLiteral("BVS-Export ausstehend");
    case PatientState::mmoinfexportReady: return QStringLiteral("Export bereit");
    case PatientState::mmoexportReady: return QStringLiteral("Bilder bereit");
    case PatientState::mmoexportDelete:
    case PatientState::done: return QStringLiteral("Abgeschlossen");
    }
    return {};
}
