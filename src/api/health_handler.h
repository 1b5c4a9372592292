#pragma once

#include "api/api_router.h"

#include <QDateTime>
#include <QString>

/// GET /api/v1/health: status "ok", the application version and the current UTC time.
RouteHandler healthHandler(QString version);

/// ISO 8601 in UTC with a trailing "Z" and milliseconds (QDateTime holds no finer part).
QString isoUtcTimestamp(const QDateTime &time);
