/*
 * Relays the processing service's errorOccurred signal as its own, connecting signal to signal.
 */
#include "app/processing_error_feed.h"

#include "core/services/processing_service.h"

ProcessingErrorFeed::ProcessingErrorFeed(ProcessingService &source, QObject *parent)
    : QObject(parent)
{
    connect(&source, &ProcessingService::errorOccurred, this, &ProcessingErrorFeed::errorOccurred);
}
