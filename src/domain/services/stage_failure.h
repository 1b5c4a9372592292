#pragma once

#include "foundation/errors/app_error.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

/// What a stage processor throws when it cannot do its work. Its text (what()) becomes the
/// order's error text: "Exception: " + an AppError's text form when an exchange failed, or
/// "Bad state: " + a message when the order's data does not allow the stage to run.
class StageFailure : public std::exception
{
public:
    /// An exchange returned `error`; the text is "Exception: " + error.toString().
    static StageFailure exception(AppError error);
    /// The order is not fit for the stage; the text is "Bad state: " + message.
    static StageFailure badState(QString message);

    /// The full text, as recorded on the order.
    const QString &text() const { return m_text; }
    /// The exchange's error for failures made by `exception`, none for `badState`.
    const std::optional<AppError> &appError() const { return m_appError; }
    /// The text in UTF-8.
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    StageFailure(QString text, std::optional<AppError> appError);

    QString m_text;
    std::optional<AppError> m_appError;
    std::string m_what;
};
