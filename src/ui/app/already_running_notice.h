#pragma once

#include <QDialog>
#include <QString>

#include <chrono>

class QLabel;
class QPushButton;

/// Told to a second start when the program already runs on the same data directory but does
/// not answer: it says so, ends nothing and touches nothing. It closes itself after a while,
/// so that a start nobody watches does not stay behind.
class AlreadyRunningNotice : public QDialog
{
    Q_OBJECT

public:
    static constexpr auto DefaultCloseAfter = std::chrono::milliseconds(60000);

    /// `holderProcessId` is the running program's process id, 0 when unknown.
    explicit AlreadyRunningNotice(qint64 holderProcessId, std::chrono::milliseconds closeAfter = DefaultCloseAfter,
                                  QWidget *parent = nullptr);

    /// "Velmora läuft bereits (…)", with what is known of the running program.
    static QString headline(qint64 holderProcessId);

    QString explanation() const;
    QPushButton *closeButton() const { return m_close; }

private:
    QLabel *m_explanation;
    QPushButton *m_close;
};
