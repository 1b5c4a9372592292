// Image notice to ready order through the Sidexis outbox: a writer thread appends M messages
// to the outbox as Sidexis does (the image file beside the outbox first, then one append of
// the message through a fresh open, X-ray sessions of one to four images half a second
// apart with pauses of one to ten seconds between them), while the real SidexisInboxService
// polls the outbox with the real period and grace period (or both scaled) against a real
// database. Every notice is for its own order waiting in MMOINFEXPORT; the order counts as
// ready when a query of the orders in MMOEXPORT_READY, made every 20 ms as the PVS would
// list them, first shows it. See README.md.
//
//   sidexis_latency_bench [notices] [scale]   (default 60 notices, scale 1: a pass every 5 s,
//                                              30 s grace; scale 0.1: every 0.5 s, 3 s grace)
//
// Figures are given in real time, i.e. divided by the scale.

#include "foundation/platform/blocking_io.h"
#include "foundation/platform/local_time_zone.h"
#include "workflow/patient_state_machine.h"
#include "store/database/app_database.h"
#include "store/database/daos/mmo_dao.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "peers/sidexis/sidexis_message.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QString patidOf(int notice)
{
    return QStringLiteral("B%1").arg(notice);
}

/// Appends the notices from its own thread and remembers when each message was written.
class NoticeWriter
{
public:
    NoticeWriter(QString outboxPath, int notices, double scale)
        : m_outboxPath(std::move(outboxPath))
        , m_written(std::size_t(notices))
        , m_scale(scale)
    {
    }

    void run()
    {
        QRandomGenerator random(27);
        const QDir folder = QFileInfo(m_outboxPath).absoluteDir();
        int notice = 0;
        while (notice < int(m_written.size())) {
            const int images = 1 + int(random.bounded(4));
            for (int i = 0; i < images && notice < int(m_written.size()); ++i, ++notice) {
                if (i > 0)
                    pause(500);
                const QString fileName = patidOf(notice) + QStringLiteral(".png");
                QFile image(folder.filePath(fileName));
                if (!image.open(QIODevice::WriteOnly) || image.write("bench image") != 11)
                    qFatal("cannot write the image %s", qPrintable(image.fileName()));
                image.close();
                const QByteArray message =
                    SidexisMessage::build('M', {QStringLiteral("Muster"), QStringLiteral("Erika"),
                                                QStringLiteral("01.02.1980"), patidOf(notice), QStringLiteral("OPG"),
                                                QStringLiteral("19.12.2026"), QStringLiteral("12:00:00"), QString(),
                                                fileName})
                        .value();
                QFile outbox(m_outboxPath);
                if (!outbox.open(QIODevice::WriteOnly | QIODevice::Append) || outbox.write(message) != message.size())
                    qFatal("cannot append to %s", qPrintable(m_outboxPath));
                outbox.close();
                std::lock_guard lock(m_mutex);
                m_written[std::size_t(notice)] = Clock::now();
            }
            pause(1000 + int(random.bounded(9000)));
        }
        m_done = true;
    }

    std::optional<Clock::time_point> writtenAt(int notice)
    {
        std::lock_guard lock(m_mutex);
        const Clock::time_point at = m_written[std::size_t(notice)];
        return at == Clock::time_point() ? std::nullopt : std::optional<Clock::time_point>(at);
    }

    bool done() const { return m_done; }

private:
    void pause(int realMs) const
    {
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(realMs * 1000 * m_scale)));
    }

    QString m_outboxPath;
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_written;
    double m_scale;
    std::atomic<bool> m_done = false;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace

int main(int argc, char **argv)
{
    LocalTimeZone::loadOnce();
    QCoreApplication app(argc, argv);
    const int notices = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    const double scale = argc > 2 ? std::clamp(QByteArray(argv[2]).toDouble(), 0.01, 1.0) : 1.0;
    const auto scaled = [scale](std::chrono::milliseconds real) {
        return std::chrono::milliseconds(std::max<qint64>(1, qint64(double(real.count()) * scale)));
    };

    QTemporaryDir dataDir;
    const QString mailbox = dataDir.filePath(QStringLiteral("mailbox"));
    QDir().mkpath(mailbox);
    const QString outbox = QDir(mailbox).filePath(QStringLiteral("ausgang.dat"));
    // The log stays uninitialised, so it drops its lines.
    AppDatabase database([path = dataDir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    SystemRepositoryImpl systems(&database.systemDao());
    PatientRepositoryImpl orders(&database.patientDao());
    MmoRepositoryImpl images(&database.mmoDao());
    PatientStateMachine stateMachine(orders);

    PartialSystem system;
    system.pkUuid = QStringLiteral("bench-system");
    system.bvs = QStringLiteral("SIDEXIS");
    system.name = QStringLiteral("Sidexis");
    system.bvsInterface = QStringLiteral("SLIDA");
    system.mmoexport = outbox;
    system.hidden = false;
    QCoro::waitFor(database.systemDao().upsert(system));
    QHash<QString, int> noticeOf;
    for (int i = 0; i < notices; ++i) {
        NewPatient order;
        order.bvs = QStringLiteral("SIDEXIS");
        order.patid = patidOf(i);
        order.lastname = QStringLiteral("Muster");
        order.firstname = QStringLiteral("Erika");
        const QString key = QCoro::waitFor(orders.create(order));
        QCoro::waitFor(orders.updateState(key, PatientState::mmoinfexport));
        noticeOf.insert(key, i);
    }

    const SidexisInboxService::Timing real;
    SidexisInboxService service(orders, systems, images, stateMachine, dataDir.filePath(QStringLiteral("images")),
                                SidexisInboxService::Timing{.period = scaled(real.period),
                                                            .gracePeriod = scaled(real.gracePeriod),
                                                            .warningInterval = real.warningInterval,
                                                            .clock = {}},
                                BlockingIo());
    std::printf("%d notices, a pass every %lld ms, grace %lld ms (scale %.2f)\n", notices,
                qlonglong(scaled(real.period).count()), qlonglong(scaled(real.gracePeriod).count()), scale);
    service.start();

    NoticeWriter writer(outbox, notices, scale);
    std::thread writing([&writer] { writer.run(); });

    std::vector<double> latencies;
    QHash<QString, bool> seen;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(qint64(notices * 60000 * scale + 120000));
    while (int(seen.size()) < notices && Clock::now() < giveUp) {
        const QList<Patient> ready = QCoro::waitFor(orders.getByStateWithoutPortrait(PatientState::mmoexportReady));
        const Clock::time_point now = Clock::now();
        for (const Patient &order : ready) {
            if (seen.contains(order.pkUuid))
                continue;
            seen.insert(order.pkUuid, true);
            const std::optional<Clock::time_point> written = writer.writtenAt(noticeOf.value(order.pkUuid, 0));
            if (!written) {
                std::printf("order %s ready before its notice was written\n", qPrintable(order.patid));
                continue;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(now - *written).count() / scale);
        }
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    writing.join();
    service.stop();

    int doubled = 0;
    for (auto it = noticeOf.cbegin(); it != noticeOf.cend(); ++it) {
        if (QCoro::waitFor(images.getByPatient(it.key())).size() > 1)
            ++doubled;
    }
    const int lost = notices - int(latencies.size());
    std::printf("ready %zu of %d, lost %d, with more than one image %d\n", latencies.size(), notices, lost, doubled);
    if (latencies.empty())
        return 1;
    std::printf("notice -> ready: p50 %.0f ms, p99 %.0f ms, max %.0f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), *std::max_element(latencies.begin(), latencies.end()));
    return lost == 0 && doubled == 0 && percentile(latencies, 0.99) < 6000 ? 0 : 2;
}
