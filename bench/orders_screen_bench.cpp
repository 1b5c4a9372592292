// The orders page over a store of 5,000 and 10,000 orders, offscreen: time to the first
// painted list, time from one setError to the repainted card, time to apply a system filter,
// time from a key press in the search field to the repainted list, the page's resident memory,
// and the CPU the stepper pulse takes with 10 pulsing cards in view.
//   orders_screen_bench [ORDERS...]   (default: 5000 10000)

#include "screen_bench_support.h"

#include "foundation/platform/local_time_zone.h"
#include "ui/widgets/theme.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "ui/features/orders/order_list_view.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/patients_list_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

using screen_bench::cpuSeconds;
using screen_bench::fill;
using screen_bench::idle;
using screen_bench::PaintCounter;
using screen_bench::residentKiB;
using screen_bench::spinUntil;

/// A key pressed and released in the widget, as the keyboard gives it: a letter or digit, or
/// '\b' for Backspace.
void typeKey(QWidget *widget, char key)
{
    const bool backspace = key == '\b';
    const auto code = backspace ? Qt::Key_Backspace : static_cast<Qt::Key>(QChar::toUpper(static_cast<char32_t>(key)));
    const QString text = backspace ? QString() : QString(QLatin1Char(key));
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

PatientsListScreen::Dependencies dependencies(AppDatabase &database)
{
    PatientsListScreen::Dependencies result;
    result.patientDao = &database.patientDao();
    result.systemDao = &database.systemDao();
    result.processingRunning = true;
    return result;
}

void measure(int count)
{
    QTemporaryDir dir;
    AppDatabase database([path = dir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    fill(database, count, false);

    const long rssBefore = residentKiB();
    QElapsedTimer clock;
    clock.start();
    auto screen = std::make_unique<PatientsListScreen>(dependencies(database));
    screen->resize(1280, 800);
    PaintCounter viewportPaints;
    screen->listView()->viewport()->installEventFilter(&viewportPaints);
    screen->show();
    const bool painted = spinUntil([&] { return screen->model()->rowCount() == count && viewportPaints.paints > 0; });
    const qint64 firstPaint = clock.elapsed();
    const long rssAfter = residentKiB();

    // One setError on a card in view until that card was painted again; the first after
    // opening the page, then another one.
    const int row = 1;
    const QString key = screen->model()->order(row).pkUuid;
    idle(300); // let the first deliveries settle
    bool repainted = true;
    const auto errorToPaint = [&](const QString &text) {
        const int paintsBefore = viewportPaints.paints;
        clock.restart();
        auto write = database.patientDao().setError(key, text);
        repainted = spinUntil([&] {
            return screen->model()->order(row).errortext == text && viewportPaints.paints > paintsBefore;
        }) && repainted;
        const qint64 elapsed = clock.elapsed();
        QCoro::waitFor(std::move(write));
        return elapsed;
    };
    const qint64 firstError = errorToPaint(QStringLiteral("Gerät antwortet nicht"));
    idle(300);
    const qint64 laterError = errorToPaint(QStringLiteral("Gerät antwortet wieder nicht"));

    // The filter: picking a system until the list was painted with it.
    const int paintsBeforeFilter = viewportPaints.paints;
    clock.restart();
    Q_EMIT screen->filterBox()->activated(1);
    const bool filtered = spinUntil([&] { return viewportPaints.paints > paintsBeforeFilter; });
    const qint64 filterToPaint = clock.elapsed();

    // The search, one key at a time, until the list was painted with each narrower (typing)
    // and then each wider (erasing) result: up to "muster" every order matches, "muster1"
    // about a fifth of them, "muster12" one in fifty. The system filter is lifted first, so
    // the search runs over the whole store.
    Q_EMIT screen->filterBox()->activated(0);
    spinUntil([&] { return screen->model()->rowCount() == count; });
    idle(100);
    QList<qint64> keyTimes;
    bool keysPainted = true;
    int changingKeys = 0;
    const auto keyToPaint = [&](char key) {
        const int paintsBefore = viewportPaints.paints;
        const int rowsBefore = screen->model()->rowCount();
        clock.restart();
        typeKey(screen->searchField(), key);
        // A key that leaves the list as it was ("mu" after "m" over "Muster…") repaints nothing.
        if (screen->model()->rowCount() == rowsBefore)
            return;
        ++changingKeys;
        keysPainted = spinUntil([&] { return viewportPaints.paints > paintsBefore; }) && keysPainted;
        keyTimes.append(clock.elapsed());
    };
    const char typed[] = "muster12";
    for (const char key : std::string_view(typed))
        keyToPaint(key);
    const int narrowest = screen->model()->rowCount();
    for (std::size_t i = 0; i < std::string_view(typed).size(); ++i)
        keyToPaint('\b');
    const bool searchEmptied = screen->searchField()->text().isEmpty() && screen->model()->rowCount() == count;
    QList<qint64> sortedKeys = keyTimes.isEmpty() ? QList<qint64>{-1} : keyTimes;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    const qint64 keyMedian = sortedKeys.at(sortedKeys.size() / 2);
    const qint64 keyWorst = sortedKeys.constLast();

    std::printf("%6d orders: first paint %lld ms%s; setError to repainted card %lld ms, again %lld ms%s; "
                "filter %lld ms%s; search key to repainted list median %lld ms, worst %lld ms "
                "(%d keys that changed the list, narrowest %d orders)%s; page memory %ld KiB\n",
                count, static_cast<long long>(firstPaint), painted ? "" : " (TIMEOUT)",
                static_cast<long long>(firstError), static_cast<long long>(laterError),
                repainted ? "" : " (TIMEOUT)",
                static_cast<long long>(filterToPaint), filtered ? "" : " (TIMEOUT)", static_cast<long long>(keyMedian),
                static_cast<long long>(keyWorst), changingKeys, narrowest,
                keysPainted && searchEmptied ? "" : " (TIMEOUT)", rssAfter - rssBefore);
    std::fflush(stdout);
}

void measurePulse(int count)
{
    QTemporaryDir dir;
    AppDatabase database([path = dir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    fill(database, count, true);
    PatientsListScreen screen(dependencies(database));
    // Tall enough for 10 cards of one height.
    screen.resize(1280, 10 * 117 + 160);
    screen.show();
    spinUntil([&] { return screen.model()->rowCount() == count; });
    idle(500);
    int visible = 0;
    for (int row = 0; row < count; ++row) {
        const QRect rect = screen.listView()->visualRect(screen.model()->index(row));
        if (rect.top() >= screen.listView()->viewport()->height())
            break;
        if (rect.bottom() >= 0 && rect.top() >= 0 && rect.bottom() < screen.listView()->viewport()->height())
            ++visible;
    }
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    idle(5000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    std::printf("%6d orders: pulse with %d pulsing cards fully in view (pulsing: %s): CPU %.1f %% of a core\n",
                count, visible, screen.listView()->isPulsing() ? "yes" : "no", 100.0 * cpu / wall);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    LocalTimeZone::loadOnce();
    QApplication application(argc, argv);
    Theme::apply(application);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {5000, 10000};
    for (const int count : counts)
        measure(count);
    measurePulse(counts.first());
    return 0;
}
