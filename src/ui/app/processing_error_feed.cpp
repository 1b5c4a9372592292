/*
 * Relays the source's failureStarted signal as its own errorOccurred, keeping no state in between.
 */
#include "ui/app/processing_error_feed.h"

#include "workflow/processing_failures.h"

ProcessingErrorFeed::ProcessingErrorFeed(ProcessingFailures &source, QObject *parent)
    : QObject(parent)
{
    connect(&source, &ProcessingFailures::failureStarted, this, &ProcessingErrorFeed::errorOccurred);
}
