/*
 * Checks the text a StageFailure carries, both read directly and after being thrown and described
 * from an exception pointer. One kind is built from an AppError, keeps it and shows its code in
 * brackets if there is one; the other takes a plain message and holds no AppError. The last test
 * fixes which catch clause receives it.
 */
#include "domain/services/stage_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The description is made inside the handler because std::current_exception() returns a null
// pointer when no exception is being handled.
QString describeThrown(const StageFailure &failure)
{
    try {
        throw failure;
    } catch (...) {
        return describeException(std::current_exception());
    }
}

TEST(StageFailureTest, ExceptionCarriesTheAppErrorTextFormAndKeepsTheError)
{
    struct Case
    {
        const char *name;
        AppError error;
        QString expected;
    };
    const Case cases[] = {
        {"with code",
         AppError(QStringLiteral("MMOEXPORT timeout: BVS did not set READY=1 within 60s"), ErrorCode::Stage4Timeout),
         QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s")},
        {"without code", AppError(QStringLiteral("Datei fehlt")), QStringLiteral("Exception: Datei fehlt")},
        {"multi-line", AppError(QStringLiteral("first\nsecond"), ErrorCode::Stage3BvsError),
         QStringLiteral("Exception: [STAGE3_BVS_ERROR] first\nsecond")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StageFailure failure = StageFailure::exception(c.error);
        EXPECT_EQ(failure.text(), c.expected);
        EXPECT_EQ(QString::fromUtf8(failure.what()), c.expected);
        EXPECT_EQ(describeThrown(failure), c.expected);
        // Fatal, since the next two checks dereference the optional.
        ASSERT_TRUE(failure.appError().has_value());
        EXPECT_EQ(failure.appError()->message(), c.error.message());
        EXPECT_EQ(failure.appError()->code(), c.error.code());
    }
}

TEST(StageFailureTest, BadStatePrefixesTheMessageAndHasNoAppError)
{
    const QStringList messages{
        QStringLiteral("No SYSTEM record for BVS=ROENTGEN"),
        // Non-ASCII text must survive the trip through what().
        QStringLiteral("MMOEXPORT gestartet ohne MMO-Einträge (Patient 6f1c2a4e)"),
        QString(),
    };
    // The null message still yields the prefix with its trailing space, "Bad state: ".
    for (const QString &message : messages) {
        SCOPED_TRACE(message.toStdString());
        const StageFailure failure = StageFailure::badState(message);
        const QString expected = QStringLiteral("Bad state: ") + message;
        EXPECT_EQ(failure.text(), expected);
        EXPECT_EQ(describeThrown(failure), expected);
        EXPECT_FALSE(failure.appError().has_value());
    }
}

TEST(StageFailureTest, IsCaughtAsAStandardExceptionButNotAsAnAppError)
{
    bool caughtAsAppError = false;
    QString text;
    // The AppError handler stands first, so a StageFailure derived from AppError would land there
    // and set the flag instead of reaching the std::exception handler.
    try {
        throw StageFailure::exception(AppError(QStringLiteral("x"), ErrorCode::Stage4BvsError));
    } catch (const AppError &) {
        caughtAsAppError = true;
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    }
    EXPECT_FALSE(caughtAsAppError);
    EXPECT_EQ(text, QStringLiteral("Exception: [STAGE4_BVS_ERROR] x"));
}

} // namespace
