/*
 * Builds the text once at construction and keeps its UTF-8 form as a member, so the pointer from
 * what() lives as long as the object.
 */
#include "domain/services/stage_failure.h"

StageFailure::StageFailure(QString text, std::optional<AppError> appError)
    : m_text(std::move(text))
    , m_appError(std::move(appError))
    , m_what(m_text.toStdString())
{
}

StageFailure StageFailure::exception(AppError error)
{
    // Must come before error is moved away.
    QString text = QStringLiteral("Exception: ") + error.toString();
    return StageFailure(std::move(text), std::move(error));
}

StageFailure StageFailure::badState(QString message)
{
    return StageFailure(QStringLiteral("Bad state: ") + message, std::nullopt);
}
