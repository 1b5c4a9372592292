/*
 * Pins down the texts by which failures are reported and the two-way Result type that carries
 * them. An AppError combines a message with an optional code, describeException turns a caught
 * exception of whatever kind into one line, and Result holds either a value or such an error. The
 * last test checks which frames a captured stack leaves out.
 */
#include "foundation/errors/result.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AppErrorTest, TextFormCarriesTheCodeInBrackets)
{
    const AppError withCode(QStringLiteral("PATDATIMPORT timeout: BVS did not set READY=1 within 60s"),
                            ErrorCode::Stage1Timeout);
    EXPECT_EQ(withCode.toString(),
              QStringLiteral("[STAGE1_TIMEOUT] PATDATIMPORT timeout: BVS did not set READY=1 within 60s"));
    EXPECT_STREQ(withCode.what(), "[STAGE1_TIMEOUT] PATDATIMPORT timeout: BVS did not set READY=1 within 60s");

    // Without a code the message stands alone, with neither empty brackets nor a leading space.
    const AppError withoutCode(QStringLiteral("State transition failed"));
    EXPECT_EQ(withoutCode.toString(), QStringLiteral("State transition failed"));
}

TEST(AppErrorTest, EveryCodeHasItsUpperSnakeText)
{
    // The rows are written by hand, so a new ErrorCode is covered here only once it gets its own
    // row.
    const std::pair<ErrorCode, const char *> rows[] = {
        {ErrorCode::Stage1ProcessError, "STAGE1_PROCESS_ERROR"}, {ErrorCode::Stage1BvsError, "STAGE1_BVS_ERROR"},
        {ErrorCode::Stage1Timeout, "STAGE1_TIMEOUT"},           {ErrorCode::Stage3ProcessError, "STAGE3_PROCESS_ERROR"},
        {ErrorCode::Stage3BvsError, "STAGE3_BVS_ERROR"},         {ErrorCode::Stage3Timeout, "STAGE3_TIMEOUT"},
        {ErrorCode::Stage4ProcessError, "STAGE4_PROCESS_ERROR"}, {ErrorCode::Stage4BvsError, "STAGE4_BVS_ERROR"},
        {ErrorCode::Stage4Timeout, "STAGE4_TIMEOUT"},           {ErrorCode::SidexisNotConfigured, "SIDEXIS_NOT_CONFIGURED"},
        {ErrorCode::SidexisSendError, "SIDEXIS_SEND_ERROR"},
    };
    for (const auto &[code, text] : rows)
        EXPECT_EQ(errorCodeText(code), QLatin1String(text));
}

TEST(AppErrorTest, DescribeExceptionNamesEachKindOfFailure)
{
    EXPECT_EQ(describeException(std::make_exception_ptr(AppError(QStringLiteral("m"), ErrorCode::SidexisSendError))),
              QStringLiteral("[SIDEXIS_SEND_ERROR] m"));
    EXPECT_EQ(describeException(std::make_exception_ptr(std::runtime_error("disk full"))), QStringLiteral("disk full"));
    // An int has no what() to ask for a text, so a fixed one is used.
    EXPECT_EQ(describeException(std::make_exception_ptr(42)), QStringLiteral("Unknown failure"));
    // A null pointer means that nothing was thrown. It has to be handled before any rethrow,
    // because std::rethrow_exception must not be given null.
    EXPECT_EQ(describeException(nullptr), QString());
}

TEST(ResultTest, HoldsExactlyOneOfValueOrError)
{
    const Result<int> ok = Ok(7);
    ASSERT_TRUE(ok.isOk());
    EXPECT_FALSE(ok.isErr());
    EXPECT_EQ(ok.value(), 7);

    const Result<QString> err = Err(AppError(QStringLiteral("boom")));
    ASSERT_TRUE(err.isErr());
    EXPECT_EQ(err.error().message(), QStringLiteral("boom"));

    // Result<void> has no value to hold, so Ok() without an argument is its success.
    const Result<void> done = Ok();
    EXPECT_TRUE(done.isOk());
    const Result<void> failed = Err(AppError(QStringLiteral("no")));
    ASSERT_TRUE(failed.isErr());
    EXPECT_EQ(failed.error().toString(), QStringLiteral("no"));
}

TEST(StackTraceTest, CurrentStackNamesTheCallerAndOmitsMarkedFrames)
{
    const StackTrace trace = StackTrace::current();
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_FALSE(trace.frames().first().contains(QLatin1String("StackTrace::current")));

    // The argument lists texts that disqualify a frame. The test body is called by functions of
    // the testing namespace, so an unfiltered stack would normally contain such frames.
    const StackTrace withoutTests = StackTrace::current({QStringLiteral("testing::")});
    for (const QString &frame : withoutTests.frames())
        EXPECT_FALSE(frame.contains(QLatin1String("testing::"))) << frame.toStdString();
}

} // namespace
