#pragma once

#include "domain/entities/patient.h"
#include "domain/entities/patient_state.h"
#include "domain/services/i_periodic_service.h"
#include "domain/services/processing_error.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <utility>

class IPatientRepository;
class IStageProcessor;
class PatientStateMachine;
class QTimer;

/// The background loop that drives orders through the automatic part of the workflow.
/// Every period it hands each order waiting in a state that has a stage processor to that
/// processor. Each imaging system's orders go to a sequence of their own, one order after
/// the other, so a system whose exchange hangs holds up no other system. A system whose
/// sequence still runs is left out of a poll, its orders wait for a later one; so an order is
/// never handed over while an earlier hand-over of it is still running. A tick that comes
/// while the orders are still being read is skipped. A failure is logged, recorded as the
/// order's error text and published as `errorOccurred`; the order keeps its state and is
/// tried again at a later poll.
class ProcessingService : public QObject, public IPeriodicService
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultPeriod{std::chrono::seconds(5)};

    /// `processors` are not owned and must outlive the service; for each in list order the
    /// table maps its handled state to it, a later one replacing an earlier one of the same
    /// state in its place.
    ProcessingService(IPatientRepository &repository, const QList<IStageProcessor *> &processors,
                      PatientStateMachine &stateMachine, std::chrono::milliseconds period = DefaultPeriod,
                      QObject *parent = nullptr);
    ~ProcessingService() override;

    /// Starts the poll timer; the first poll comes one period later. Does nothing when running.
    void start() override;
    /// Stops the poll timer. A poll already running goes on to its end.
    QCoro::Task<> stop();
    /// Stops and closes the error stream: `errorOccurred` is not emitted any more.
    QCoro::Task<> dispose();

    bool isRunning() const override { return m_running; }
    /// Whether a poll or a hand-over it started is running now (either may outlast `stop`).
    bool isPolling() const { return m_polling || !m_busySystems.isEmpty(); }

Q_SIGNALS:
    /// A stage processor failed for an order.
    void errorOccurred(ProcessingError error);
    /// A poll walked the whole table and started the hand-overs it found (emitted also when it
    /// found nothing to do); they may still run.
    void pollFinished();

private:
    QCoro::Task<> _tick();
    QCoro::Task<> _poll();
    using HandOver = std::pair<IStageProcessor *, Patient>;
    /// Hands one system's orders over one after the other; the system is busy meanwhile.
    QCoro::Task<> _runSequence(QString bvs, QList<HandOver> handOvers);
    QCoro::Task<> _dispatch(IStageProcessor *processor, Patient order);
    QString _periodText() const;

    IPatientRepository &m_repository;
    PatientStateMachine &m_stateMachine;
    QList<std::pair<PatientState, IStageProcessor *>> m_processors;
    std::chrono::milliseconds m_period;
    QPointer<QTimer> m_timer;
    bool m_running = false;
    bool m_polling = false;
    /// The imaging systems (`bvs`) whose hand-overs run now.
    QSet<QString> m_busySystems;
    bool m_disposed = false;
};
