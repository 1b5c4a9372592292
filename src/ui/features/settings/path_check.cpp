/*
 * Turns a stream of text changes into a few file checks. Each new text raises a generation number,
 * resets the status and restarts a single-shot timer; when that runs out, the check goes to the
 * I/O pool with a copy of the path and the number.
 */
#include "ui/features/settings/path_check.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

PathCheck::PathCheck(BlockingIo io, std::chrono::milliseconds debounce, QObject *parent)
    : QObject(parent)
    , m_io(std::move(io))
    , m_debounce(new QTimer(this))
{
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounce);
    connect(m_debounce, &QTimer::timeout, this, [this] { _check(m_path, m_generation); });
}

void PathCheck::setText(const QString &text)
{
    const QString path = text.trimmed();
    // A change in outer spaces alone neither resets the status nor starts another check.
    if (path == m_path)
        return;
    m_path = path;
    // Whatever is still on its way answers for an older text.
    ++m_generation;
    _setStatus(Status::Unknown);
    if (path.isEmpty())
        m_debounce->stop();
    else
        m_debounce->start();
}

QCoro::Task<bool> PathCheck::isFile(BlockingIo io, QString path)
{
    return io.run(QStringLiteral("isFile ") + path, [path] { return QFileInfo(path).isFile(); });
}

void PathCheck::_setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

QCoro::Task<> PathCheck::_check(QString path, quint64 generation)
{
    // Nobody awaits this task: a failing check leaves the status unknown.
    const QPointer<PathCheck> self(this);
    bool exists = false;
    try {
        QCoro::Task<bool> checking = isFile(m_io, path);
        exists = co_await std::move(checking);
    } catch (...) {
        co_return;
    }
    // If the check left with generation 4 and the text has changed since, the member says 5 and
    // the answer is dropped.
    if (!self || self->m_generation != generation)
        co_return;
    self->_setStatus(exists ? Status::Exists : Status::Missing);
}
