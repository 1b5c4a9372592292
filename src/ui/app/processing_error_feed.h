#pragma once

#include "domain/services/processing_error.h"

#include <QObject>

class ProcessingFailures;

/// The processing loop's failures for the screens (the orders screen shows each as a short
/// bar): passes on each new failure, not the retries that fail the same way. Screens connect
/// to it and are disconnected when they go.
class ProcessingErrorFeed : public QObject
{
    Q_OBJECT

public:
    explicit ProcessingErrorFeed(ProcessingFailures &source, QObject *parent = nullptr);

Q_SIGNALS:
    void errorOccurred(ProcessingError error);
};
