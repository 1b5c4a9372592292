/*
 * Asks a started server for its status page and looks for literal pieces of HTML in it, once with
 * an empty database and once with systems and orders. The page tests insert rows and set the
 * running flags first, then start the server with or without a key and fetch the HTML through
 * page(). Another test varies the path and the Host header and looks at the status codes, and the
 * last one calls the formatting functions of StatusHandler directly, with no server.
 */
#include "api/api_server_fixture.h"

#include "foundation/platform/host_name.h"
#include "api/status_handler.h"

using api_testing::ApiServerTest;
using api_testing::HttpAnswer;

namespace {

class StatusPageTest : public ApiServerTest
{
protected:
    QString page()
    {
        const std::optional<HttpAnswer> answer = get("/status");
        if (!answer) {
            // ADD_FAILURE records the failure and lets the code go on; a fatal ASSERT returns
            // without a value and would not compile in a function that returns a QString.
            ADD_FAILURE() << "no answer";
            return {};
        }
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->header("content-type"), "text/html; charset=utf-8");
        return QString::fromUtf8(answer->body);
    }

    // The uuid is built from bvs, ALPHA giving uuid-ALPHA, so systems in one test need different
    // bvs values to stay apart. Orders name their system by the same value.
    void addSystemRow(const QString &bvs, const QString &name, std::optional<QString> interface, bool hidden)
    {
        PartialSystem system;
        system.pkUuid = QStringLiteral("uuid-") + bvs;
        system.bvs = bvs;
        system.name = name;
        system.bvsInterface = interface;
        system.hidden = hidden;
        run(db().systemDao().upsert(system));
    }

    // Starts from the order() of the fixture and overrides what the tests vary. The first name
    // stays as order() leaves it and appears as Erika in the expected rows.
    void addOrder(const QString &uuid, const QString &bvs, const QString &state, std::optional<QDateTime> createdAt,
                  bool hidden = false, const QString &lastname = QStringLiteral("Muster"))
    {
        PartialPatient patient = order(uuid, bvs);
        patient.state = state;
        patient.lastname = lastname;
        patient.hidden = hidden;
        patient.createdAt = createdAt;
        run(db().patientDao().insertPatient(patient));
    }
};

} // namespace

TEST_F(StatusPageTest, NotReadyWithoutSystemsOrOrders)
{
    m_processingRunning = false;
    startServer(std::nullopt);
    const QString html = page();
    // The port is part of the expected HTML, so it is read from the server after the start.
    const QString port = QString::number(m_server->port());
    for (const QString &expected : {
             QStringLiteral("<html lang=\"de\">"),
             QStringLiteral("<meta charset=\"utf-8\">"),
             QStringLiteral("<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"),
             QStringLiteral("<meta http-equiv=\"refresh\" content=\"30\">"),
             QStringLiteral("<title>Velmora – Status</title>"),
             QStringLiteral("<h1>🔴 Velmora</h1>"),
             QStringLiteral("Seite aktualisiert automatisch alle 30 Sekunden</div>"),
             QStringLiteral("<span class=\"label\">Status</span><span><span class=\"badge\">Nicht bereit</span>"),
             QStringLiteral("background:#dc2626"),
             QStringLiteral("<span class=\"label\">REST-Server (Port %1)</span><span><span class=\"ok\">aktiv</span>")
                 .arg(port),
             QStringLiteral("<span class=\"label\">Hintergrundservice</span><span><span class=\"warn\">inaktiv</span>"),
             QStringLiteral("<span class=\"label\">API-Key (optional)</span><span><span class=\"warn\">nicht "
                            "konfiguriert</span>"),
             QStringLiteral("<tr><td>VDDS</td><td colspan=\"3\" style=\"color:#9ca3af\">nicht konfiguriert</td></tr>\n"
                            "<tr><td>SIDEXIS</td><td colspan=\"3\" style=\"color:#9ca3af\">nicht konfiguriert</td></tr>"),
             QStringLiteral("<tr><td colspan=\"4\" style=\"color:#6b7280\">Keine ausstehenden Aufträge</td></tr>"),
             QStringLiteral("<div class=\"muted\">localhost:%1/status &nbsp;·&nbsp; Velmora von Kaltmark GmbH</div>")
                 .arg(port),
         }) {
        // EXPECT, not ASSERT, so one run names each piece that is absent. A piece that spans
        // several table rows also fixes their order and that nothing stands between them.
        EXPECT_TRUE(html.contains(expected)) << expected.toStdString();
    }
    EXPECT_FALSE(html.contains(QStringLiteral("🟢")));
}

TEST_F(StatusPageTest, ReadyPageListsInterfacesCountsAndPendingOrders)
{
    // ALPHA has no interface, yet the page lists it in the VDDS row; slida puts the third system
    // in the row below. The name of the hidden system appears in neither.
    addSystemRow(QStringLiteral("ALPHA"), QStringLiteral("Alpha <Röntgen>"), std::nullopt, false);
    addSystemRow(QStringLiteral("HID"), QStringLiteral("Hidden"), QStringLiteral("VDDS"), true);
    addSystemRow(QStringLiteral("SX"), QStringLiteral("Sidexis"), QStringLiteral("slida"), false);
    // o1 is inserted before o2 but is older, so the expected list, with o2 on top, does not simply
    // follow the order of insertion.
    const QDateTime older(QDate(2026, 3, 1), QTime(10, 0));
    const QDateTime newer(QDate(2026, 3, 5), QTime(10, 0));
    // The name holds angle brackets, an ampersand and quotes, so it shows whether the page escapes
    // text from the database.
    addOrder(QStringLiteral("o1"), QStringLiteral("ALPHA"), QStringLiteral("PATDATIMPORT"), older, false,
             QStringLiteral("<b>Bad</b> & \"Co\""));
    // As the system is hidden, the list shows its bvs, HID, instead of its name. The order still
    // counts: o1 and o2 make the 2 in the VDDS row.
    addOrder(QStringLiteral("o2"), QStringLiteral("HID"), QStringLiteral("MMOINFEXPORT"), newer);
    addOrder(QStringLiteral("o3"), QStringLiteral("SX"), QStringLiteral("MMOEXPORT_READY"), std::nullopt);
    // Hidden, so it is absent from the list and from the interface counts, but it is one of the 4
    // pending orders of the per-state table: o1, o2, o3 and o4.
    addOrder(QStringLiteral("o4"), QStringLiteral("ALPHA"), QStringLiteral("MMOINFEXPORT_READY"), newer, true);
    // Finished orders: this one and o6 make the 2 in the row Abgeschlossen and are not counted as
    // pending.
    addOrder(QStringLiteral("o5"), QStringLiteral("ALPHA"), QStringLiteral("DONE"), newer);
    addOrder(QStringLiteral("o6"), QStringLiteral("ALPHA"), QStringLiteral("MMOEXPORT_DELETE"), newer);
    m_processingRunning = true;
    // Turns the SIDEXIS row to Fehler while the page as a whole must still read Bereit, so this
    // flag alone does not make it unready.
    m_sidexisRunning = false;
    startServer(QStringLiteral("key"));

    const QString html = page();
    // The per-state table stands inside an HTML comment: a browser does not show it, but the text
    // search finds it.
    for (const QString &expected : {
             QStringLiteral("<h1>🟢 Velmora</h1>"),
             QStringLiteral("<span class=\"badge\">Bereit</span>"),
             QStringLiteral("background:#16a34a"),
             QStringLiteral("<span class=\"label\">Hintergrundservice</span><span><span class=\"ok\">aktiv</span>"),
             QStringLiteral("<span class=\"label\">API-Key (optional)</span><span><span class=\"ok\">konfiguriert</span>"),
             // The per-state table: hidden orders counted, DONE merged into the finished row.
             QStringLiteral("<!--\n<section>\n<h2>Aufträge (4 ausstehend)</h2>"),
             QStringLiteral("<tr><td>Übertragung läuft</td><td style=\"text-align:right;font-weight:bold;"
                            "color:#1d4ed8\">1</td></tr>\n"
                            "<tr><td>BVS-Export ausstehend</td><td style=\"text-align:right;font-weight:bold;"
                            "color:#1d4ed8\">1</td></tr>\n"
                            "<tr><td>Export bereit</td><td style=\"text-align:right;font-weight:bold;"
                            "color:#1d4ed8\">1</td></tr>\n"
                            "<tr><td>Bilder bereit</td><td style=\"text-align:right;font-weight:bold;"
                            "color:#1d4ed8\">1</td></tr>\n"
                            "<tr><td>Abgeschlossen</td><td style=\"text-align:right\">2</td></tr>\n</tbody>"),
             // Hidden system and hidden order: the order of the hidden system counts for VDDS.
             QStringLiteral("<tr><td>VDDS</td><td><span class=\"ok\">aktiv</span></td><td style=\"color:#6b7280;"
                            "font-size:13px\">Alpha &lt;Röntgen&gt;</td><td style=\"text-align:right;font-weight:bold;"
                            "color:#1d4ed8\">2</td></tr>\n"
                            "<tr><td>SIDEXIS</td><td><span class=\"warn\">Fehler</span></td><td style=\"color:#6b7280;"
                            "font-size:13px\">Sidexis</td><td style=\"text-align:right;font-weight:bold;"
                            "color:#1d4ed8\">1</td></tr>"),
             // Newest first; no dates at all last.
             QStringLiteral("<tr><td>05.03.2026</td><td>Muster, Erika</td><td>HID</td><td>BVS-Export ausstehend</td></tr>\n"
                            "<tr><td>01.03.2026</td><td>&lt;b&gt;Bad&lt;/b&gt; &amp; &quot;Co&quot;, Erika</td>"
                            "<td>Alpha &lt;Röntgen&gt;</td><td>Übertragung läuft</td></tr>\n"
                            "<tr><td>–</td><td>Muster, Erika</td><td>Sidexis</td><td>Bilder bereit</td></tr>\n</tbody>"),
         }) {
        EXPECT_TRUE(html.contains(expected)) << expected.toStdString();
    }
    // Searches the whole page, so the raw name may not appear in the commented-out table either.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>Bad")));
}

TEST_F(StatusPageTest, RootAndStatusNeedNoKeyButAHostNamingThisMachine)
{
    startServer(QStringLiteral("key"));
    for (const QByteArray &path : {QByteArray("/"), QByteArray("/status")}) {
        // Monitoring from another machine, by address or by this machine's name.
        for (const QByteArray &host : {QByteArray("192.168.1.20:19812"), HostName::current().toUtf8()}) {
            const std::optional<HttpAnswer> answer = get(path, {{"Host", host}});
            // Must end the test when no answer came, as the next lines dereference the optional.
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->status, 200) << path.toStdString() << " " << host.toStdString();
            EXPECT_TRUE(answer->body.contains("<title>Velmora")) << path.toStdString();
        }
        // A page reaching this machine through a DNS name of its own reads nothing.
        const std::optional<HttpAnswer> rebound = get(path, {{"Host", "rebind.evil.example:19812"}});
        ASSERT_TRUE(rebound.has_value());
        EXPECT_EQ(rebound->status, 421) << path.toStdString();
        EXPECT_EQ(rebound->body, R"({"error":"Misdirected Request"})");
    }
}

TEST(StatusFormatTest, UptimeStartTimeAndDate)
{
    // Hours are not turned into days: 25 * 3600 + 61 is 90061 seconds, shown as 25h 01m 01s.
    // Minutes and seconds have two digits, hours as many as they need.
    const QList<std::pair<qint64, QString>> uptimes = {
        {0, QStringLiteral("0h 00m 00s")},
        {25 * 3600 + 61, QStringLiteral("25h 01m 01s")},
        {26 * 3600 + 3 * 60 + 9, QStringLiteral("26h 03m 09s")},
        {59 * 60 + 59, QStringLiteral("0h 59m 59s")},
    };
    for (const auto &[seconds, text] : uptimes) {
        EXPECT_EQ(StatusHandler::formatUptime(seconds), text) << seconds;
    }
    // A day, month, hour and minute below ten show that leading zeros are written. The value is
    // already in local time, so the expected text holds in any time zone. isoLocal() puts two
    // spaces between date and time.
    const QDateTime local(QDate(2026, 3, 7), QTime(9, 5, 0), Qt::LocalTime);
    EXPECT_EQ(StatusHandler::isoLocal(local), QStringLiteral("07.03.2026  09:05:00"));
    EXPECT_EQ(StatusHandler::isoDate(local), QStringLiteral("07.03.2026"));
}
