/*
 * Drives the application object with hand-made start-up steps and watches its window while the
 * start-up is pending, after the service step has failed and once everything is ready. The log
 * step succeeds in each test; the service step either waits for a Gate's signal or returns an
 * error, so the test decides how far the start-up gets. A test that holds a Gate has to open it
 * and wait for the ready state before its locals go away.
 */
#include "app/app_shell.h"
#include "app/lumora_app.h"
#include "app/shell_state.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

/// Holds the service step open until the test releases it.
class Gate : public QObject
{
    Q_OBJECT

public:
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

QCoro::Task<Result<void>> succeed()
{
    co_return Ok();
}

QCoro::Task<Result<void>> fail()
{
    co_return Err(AppError(QStringLiteral("service start-up failed")));
}

// A signal is not remembered, so the coroutine must already be waiting here when open() emits; an
// earlier emission would be lost.
QCoro::Task<Result<void>> waitFor(Gate *gate)
{
    co_await qCoro(gate, &Gate::opened);
    co_return Ok();
}

// isVisible() is also false for a label inside a hidden parent, so text on a widget that exists
// but is not shown does not count.
bool showsText(const QWidget &root, const QString &text)
{
    const QList<QLabel *> labels = root.findChildren<QLabel *>();
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&text](const QLabel *label) { return label->isVisible() && label->text() == text; });
}

TEST(AppShellTest, ShowsOnlyTheSplashUntilStartupCompletes)
{
    // Declared before the application so that it is destroyed after it, since the service step
    // refers to it.
    Gate gate;
    LumoraApp app({succeed, [&gate](ShellState *) { return waitFor(&gate); }});
    app.show();
    AppShell &shell = *app.shell();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

    // The service step is entered only after the first turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.isShowingSplash());
    EXPECT_TRUE(showsText(shell, QStringLiteral("Velmora wird gestartet…")));
    EXPECT_FALSE(app.state()->isReady());

    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
    EXPECT_FALSE(shell.isShowingSplash());
    EXPECT_FALSE(showsText(shell, QStringLiteral("Velmora wird gestartet…")));
}

TEST(AppShellTest, AFailedStartupKeepsTheSplash)
{
    bool servicesRan = false;
    LumoraApp app({succeed, [&servicesRan](ShellState *) {
                       servicesRan = true;
                       return fail();
                   }});
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&servicesRan] { return servicesRan; }, 5000));
    EXPECT_TRUE(app.shell()->isShowingSplash());
    EXPECT_TRUE(showsText(*app.shell(), QStringLiteral("Velmora wird gestartet…")));
}

TEST(AppShellTest, WindowOpensCentredAtItsMinimumSize)
{
    Gate gate;
    LumoraApp app({succeed, [&gate](ShellState *) { return waitFor(&gate); }});
    app.show();
    AppShell &window = *app.shell();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(window.size(), QSize(1024, 640));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 640));
    // The platform may nudge the frame by a pixel or two (frame margins, rounding).
    const QPoint offCentre = window.frameGeometry().center() - window.screen()->availableGeometry().center();
    EXPECT_LE(std::abs(offCentre.x()), 2);
    EXPECT_LE(std::abs(offCentre.y()), 2);

    // 800 x 500 is below the minimum in both directions, so the resize is clamped to 1024 x 640.
    window.resize(800, 500);
    EXPECT_EQ(window.size(), QSize(1024, 640));

    // Let the start-up finish so no suspended step outlives the test.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
}

} // namespace

#include "app_shell_test.moc"
