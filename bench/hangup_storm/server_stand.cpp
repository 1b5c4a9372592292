/*
 * Sets up a server with one ready order in a temporary directory and runs it as a child process.
 * start launches it twice: the first run creates the store, then, with the server ended, the
 * settings, the order, its image and the scenario are written, and the second run works with them.
 * Progress is read from the server's log, whose lines add up over both runs. A step that fails
 * leaves its reason in m_error through _fail and makes start return false.
 */
#include "server_stand.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <vector>

namespace {

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Counts occurrences, so a line that holds the text twice counts as two. A file that cannot be
// opened gives 0, which lets _waitForLog poll before the log exists.
int linesWith(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(QString::fromUtf8(file.readAll()).count(text));
}

} // namespace

ServerStand::ServerStand(Options options)
    : m_options(std::move(options))
{
}

ServerStand::~ServerStand()
{
    stop();
}

// Must stay in line with the XDG_DATA_HOME that _launch sets, since the files written here have to
// be the ones the server opens.
QString ServerStand::dataDirectory() const
{
    return m_work.filePath(QStringLiteral("xdg/Velmora"));
}

bool ServerStand::start()
{
    if (!m_work.isValid())
        return _fail(QStringLiteral("no temporary directory"));
    if (!QDir().mkpath(dataDirectory()) || !_writeRegistry())
        return _fail(QStringLiteral("cannot write the registry file in ") + dataDirectory());
    // A first start creates the store; the settings and the ready order are then written into it.
    if (!_launch(1))
        return false;
    // The server must have ended before _prepareStore writes to its database and before m_server
    // can be started again.
    m_server.terminate();
    if (!m_server.waitForFinished(30'000))
        return _fail(QStringLiteral("the first start did not end"));
    if (!_prepareStore() || !_writeScenario())
        return false;
    if (!_launch(2))
        return false;
    // The line break at the end keeps a search for port 1987 from matching the line for port
    // 19870.
    if (!_waitForLog(QStringLiteral("ApiServer: listening on port %1\n").arg(m_options.port), 1))
        return _fail(QStringLiteral("the REST API did not start on port %1 (taken?)").arg(m_options.port));
    return true;
}

// Ends the server, by force if it has not finished 30 s after terminate. False means that it was
// no longer running when asked, which the benchmark takes for a crash; a further call, such as the
// destructor's, then does nothing.
bool ServerStand::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return false;
    m_server.terminate();
    if (!m_server.waitForFinished(30'000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
    return true;
}

int ServerStand::logLinesWith(const QString &text) const
{
    return linesWith(dataDirectory() + QStringLiteral("/logs/lumora4.log"), text);
}

int ServerStand::consoleLinesWith(const QString &text) const
{
    return linesWith(m_work.filePath(QStringLiteral("console.txt")), text);
}

bool ServerStand::_fail(const QString &error)
{
    m_error = error;
    return false;
}

// The argument tells how many completion lines the log must hold by the end of this launch: 1 for
// the first, 2 for the second, as the line of the first run is still there.
bool ServerStand::_launch(int startups)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_work.filePath(QStringLiteral("xdg")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_server.setProcessEnvironment(environment);
    // Appending keeps the output of the first run; the merged channels bring standard error into
    // the same file, which consoleLinesWith searches.
    m_server.setStandardOutputFile(m_work.filePath(QStringLiteral("console.txt")), QIODevice::Append);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(m_options.velmora, {});
    if (!m_server.waitForStarted(10'000))
        return _fail(QStringLiteral("cannot start ") + m_options.velmora + QStringLiteral(": ") + m_server.errorString());
    if (!_waitForLog(QStringLiteral("Velmora startup complete"), startups))
        return _fail(QStringLiteral("Velmora did not finish starting; see ") + dataDirectory()
                     + QStringLiteral("/logs/lumora4.log"));
    return true;
}

// Looks up to 600 times with pauses of 100 ms, so it gives up after a minute or a little more.
bool ServerStand::_waitForLog(const QString &text, int count)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (logLinesWith(text) >= count)
            return true;
        if (m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(100);
    }
    return false;
}

bool ServerStand::_writeRegistry()
{
    QFile registry(dataDirectory() + QStringLiteral("/vdds_mmi.ini"));
    if (!registry.open(QIODevice::WriteOnly))
        return false;
    const QByteArray program = m_options.fakeBvs.toLocal8Bit();
    const QByteArray name = SystemName;
    registry.write("[BVS]\r\nNAME1=" + name + "\r\n[" + name + "]\r\nNAME=Storm (fake-bvs)\r\nPATDATIMPORT=" + program
                   + "\r\nMMOINFEXPORT=" + program + "\r\nMMOEXPORT=" + program + "\r\n");
    return registry.flush();
}

bool ServerStand::_prepareStore()
{
    const QString images = dataDirectory() + QStringLiteral("/images");
    QDir().mkpath(images);
    m_readyOrder = newKey();
    const QString imageKey = newKey();
    const QString imagePath = images + QLatin1Char('/') + imageKey + QStringLiteral(".png");
    if (!_writeImage(imagePath))
        return _fail(QStringLiteral("cannot write ") + imagePath);

    sqlite3 *db = nullptr;
    const QByteArray dbPath = (dataDirectory() + QStringLiteral("/lumora4.db")).toUtf8();
    if (sqlite3_open(dbPath.constData(), &db) != SQLITE_OK) {
        // sqlite3_open can hand back a handle even when it fails, and that handle still has to be
        // closed.
        sqlite3_close(db);
        return _fail(QStringLiteral("cannot open the order store"));
    }
    // The arg call with several values fills %2 to %6 in one pass, so a percent sign within a path
    // is not taken for a placeholder. The %s for strftime stays as it is, since Qt's placeholders
    // need a digit. The image row points to the order through the shared %3.
    const QString statements =
        QStringLiteral("UPDATE settings SET api_port = %1, api_key = '%2' WHERE id = 1;"
                       "INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname, created_at)"
                       " VALUES ('%3', 'MMOEXPORT_READY', '%4', '9000', 'Muster', 'Erika', strftime('%s','now'));"
                       "INSERT INTO mmos (pk_uuid, patient_uuid, mmoid, ext, file_path)"
                       " VALUES ('%5', '%3', 'IMG1', 'PNG', '%6');")
            .arg(m_options.port)
            .arg(QString::fromLatin1(ApiKey), m_readyOrder, QString::fromLatin1(SystemName), imageKey, imagePath);
    char *message = nullptr;
    const int status = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &message);
    const QString failure = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    bool systemKnown = false;
    sqlite3_stmt *query = nullptr;
    const QByteArray select = "SELECT COUNT(*) FROM systems WHERE bvs = '" + QByteArray(SystemName) + "'";
    // Only the registry file named this system so far, so a count of 1 shows that the first start
    // took it over into the store.
    if (sqlite3_prepare_v2(db, select.constData(), -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
        systemKnown = sqlite3_column_int(query, 0) == 1;
    // Has to come before the close, as sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(query);
    sqlite3_close(db);
    if (status != SQLITE_OK)
        return _fail(QStringLiteral("cannot set up the order store: ") + failure);
    if (!systemKnown)
        return _fail(QStringLiteral("the VDDS system from the registry file is not in the store"));
    return true;
}

bool ServerStand::_writeImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> block(256 * 1024);
    const auto blockBytes = static_cast<qint64>(block.size() * sizeof(quint32));
    for (qint64 written = 0; written < m_options.imageBytes; written += blockBytes) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        // Cuts the last block to size: with blocks of 1 MiB, an image of 2.5 MiB takes two full
        // writes and one of 512 KiB.
        const qint64 bytes = std::min(blockBytes, m_options.imageBytes - written);
        if (file.write(reinterpret_cast<const char *>(block.data()), bytes) != bytes)
            return false;
    }
    return file.flush();
}

bool ServerStand::_writeScenario()
{
    // Beside the exchange files: every exchange program run takes `runMs` and lists no
    // image, so a submitted order ends as "done" and the processing loop leaves it alone.
    QFile scenario(dataDirectory() + QStringLiteral("/temp/fake-bvs.json"));
    // Needed before the open, which creates a missing file but not a missing directory.
    QDir().mkpath(dataDirectory() + QStringLiteral("/temp"));
    if (!scenario.open(QIODevice::WriteOnly))
        return _fail(QStringLiteral("cannot write ") + scenario.fileName());
    const QJsonObject settings{{QStringLiteral("runMs"), m_options.exchangeRunMs},
                               {QStringLiteral("set"),
                                QJsonObject{{QStringLiteral("MMOS"), QJsonObject{{QStringLiteral("COUNT"), QStringLiteral("0")}}}}}};
    scenario.write(QJsonDocument(settings).toJson());
    return scenario.flush();
}
