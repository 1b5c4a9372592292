/*
 * Turns failures into readable text: an AppError renders its own on construction, and
 * describeException rethrows a held exception to learn its type.
 */
#include "foundation/errors/app_error.h"

// toString() reads m_message and m_code, so m_what must stay declared after them.
AppError::AppError(QString message, std::optional<ErrorCode> code, std::exception_ptr cause,
                   std::optional<StackTrace> stackTrace)
    : m_message(std::move(message))
    , m_code(code)
    , m_cause(std::move(cause))
    , m_stackTrace(std::move(stackTrace))
    , m_what(toString().toStdString())
{
}

QString AppError::toString() const
{
    if (!m_code)
        return m_message;
    return QLatin1Char('[') + errorCodeText(*m_code) + QLatin1String("] ") + m_message;
}

QString describeException(const std::exception_ptr &failure)
{
    // Rethrowing a null pointer is undefined, so no failure gives an empty text.
    if (!failure)
        return {};
    try {
        // AppError is itself a std::exception, so its handler has to come first.
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        return error.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}
