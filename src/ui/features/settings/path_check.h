#pragma once

#include "foundation/platform/blocking_io.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

/// Whether a typed path names an existing file, found out off the window thread a moment
/// after the typing stops (a mailbox on a network share can take seconds to answer). A
/// result arrives only for the text that is current by then, never for an older one.
class PathCheck : public QObject
{
    Q_OBJECT

public:
    /// Unknown while the trimmed text is empty or its check has not answered yet.
    enum class Status { Unknown, Exists, Missing };
    Q_ENUM(Status)

    static constexpr std::chrono::milliseconds DefaultDebounce{300};

    explicit PathCheck(BlockingIo io = BlockingIo(), std::chrono::milliseconds debounce = DefaultDebounce,
                       QObject *parent = nullptr);

    /// The text to check from now on; the status is Unknown until its answer.
    void setText(const QString &text);
    Status status() const { return m_status; }

    /// Whether a file (not a directory) exists at `path`, found out on the I/O pool.
    static QCoro::Task<bool> isFile(BlockingIo io, QString path);

Q_SIGNALS:
    void statusChanged(PathCheck::Status status);

private:
    void _setStatus(Status status);
    QCoro::Task<> _check(QString path, quint64 generation);

    BlockingIo m_io;
    QTimer *m_debounce;
    QString m_path;
    quint64 m_generation = 0;
    Status m_status = Status::Unknown;
};
