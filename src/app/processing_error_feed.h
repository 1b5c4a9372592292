#pragma once

#include "domain/services/processing_error.h"

#include <QObject>

class ProcessingService;

/// The processing loop's failures for the screens (the orders screen shows each as a short
/// bar): passes on every error the loop publishes while it lives. Screens connect to it
/// and are disconnected when they go.
class ProcessingErrorFeed : public QObject
{
    Q_OBJECT

public:
    explicit ProcessingErrorFeed(ProcessingService &source, QObject *parent = nullptr);

Q_SIGNALS:
    void errorOccurred(ProcessingError error);
};
