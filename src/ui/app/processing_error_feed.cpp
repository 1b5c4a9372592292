#include "app/processing_error_feed.h"

#include "core/services/processing_failures.h"

ProcessingErrorFeed::ProcessingErrorFeed(ProcessingFailures &source, QObject *parent)
    : QObject(parent)
{
    connect(&source, &ProcessingFailures::failureStarted, this, &ProcessingErrorFeed::errorOccurred);
}
