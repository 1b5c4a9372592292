#include "foundation/platform/process_end.h"
#include "ui/widgets/motion.h"

#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Widget tests need a platform; there is no display on a build machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelmoraTests"));
    // Widgets hold still; a test about motion turns it on for itself.
    Motion::setEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The pool's threads end here, before the process does: on Windows a thread that the
    // exit cuts off while it holds a runtime lock leaves the exit waiting for that lock.
    QThreadPool::globalInstance()->waitForDone();
    // Threads that Qt and the system started for themselves are still there; the exit must
    // not wait for a lock one of them held when it was stopped.
    return ProcessEnd::afterShutdown(result);
}
