/*
 * Checks how LogPipeline renders an entry with the printer of its level and passes the lines to
 * each output in turn. RecordingOutput stores the lines in a vector owned by the test, or fails on
 * request. Failures while logging go to a console callback and never reach the caller, whereas a
 * failure during set-up makes create return an error. Entries below the level limit are dropped.
 */
#include "foundation/log/log_pipeline.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// How a write of RecordingOutput fails.
enum class WriteFailure { none, err, exception };

/// Keeps what it is given; can be told to fail on init or on write.
class RecordingOutput : public LogOutput
{
public:
    // The vector is not owned and must outlive the output. The tests declare it before the
    // pipeline, so it is destroyed after it.
    RecordingOutput(std::vector<QStringList> *written, bool failInit = false, WriteFailure failWrite = WriteFailure::none)
        : m_written(written)
        , m_failInit(failInit)
        , m_failWrite(failWrite)
    {
    }

    Result<void> init() override
    {
        if (m_failInit)
            return Err(AppError(QStringLiteral("cannot open")));
        return Ok();
    }

    // A failing write records nothing. The two failures carry the same text, so the test can
    // expect one console line for both.
    Result<void> write(const QStringList &lines) override
    {
        if (m_failWrite == WriteFailure::err)
            return Err(AppError(QStringLiteral("output broke")));
        // As a writer of a foreign kind fails.
        if (m_failWrite == WriteFailure::exception)
            throw std::runtime_error("output broke");
        m_written->push_back(lines);
        return Ok();
    }

private:
    // A pointer to outside storage, because the output itself moves into the pipeline and the test
    // keeps no handle on it.
    std::vector<QStringList> *m_written;
    bool m_failInit;
    WriteFailure m_failWrite;
};

// Gives every listed level a default printer that counts elapsed time from now. A level left out
// here would be reported as a printer failure when it is logged.
std::map<LogLevel, LogPrinter> printersForAllLevels()
{
    std::map<LogLevel, LogPrinter> printers;
    for (const LogLevel level :
         {LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Fatal})
        printers.emplace(level, LogPrinter({}, std::chrono::system_clock::now()));
    return printers;
}

// Looks for a part of a line, since rendered lines also carry the box bar and mostly colour codes.
bool containsLine(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString &line) { return line.contains(text); });
}

TEST(LogPipelineTest, EveryOutputGetsTheRenderedEntryInOrder)
{
    std::vector<QStringList> first;
    std::vector<QStringList> second;
    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::make_unique<RecordingOutput>(&first));
    outputs.push_back(std::make_unique<RecordingOutput>(&second));
    auto pipeline = LogPipeline::create(printersForAllLevels(), std::move(outputs));
    ASSERT_TRUE(pipeline.isOk());

    pipeline.value()->log(LogLevel::Info, QStringLiteral("one"));
    pipeline.value()->log(LogLevel::Debug, QStringLiteral("two"));

    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(containsLine(first[0], QStringLiteral("💡 one")));
    EXPECT_TRUE(containsLine(first[1], QStringLiteral("🐛 two")));
    // The lines include the time, so both outputs must have received the same rendering.
    EXPECT_EQ(first, second);
}

TEST(LogPipelineTest, AFailingOutputIsReportedOnTheConsoleAndTheOthersStillWrite)
{
    for (const WriteFailure failure : {WriteFailure::err, WriteFailure::exception}) {
        SCOPED_TRACE(failure == WriteFailure::err ? "err" : "exception");
        std::vector<QStringList> failing;
        std::vector<QStringList> healthy;
        QStringList console;
        std::vector<std::unique_ptr<LogOutput>> outputs;
        // The failing output comes first, so the healthy one gets its entry only if the pipeline
        // carries on after the failure.
        outputs.push_back(std::make_unique<RecordingOutput>(&failing, false, failure));
        outputs.push_back(std::make_unique<RecordingOutput>(&healthy));
        auto pipeline = LogPipeline::create(printersForAllLevels(), std::move(outputs),
                                            [&console](const QString &line) { console << line; });
        ASSERT_TRUE(pipeline.isOk());

        // Logging must not throw, or a broken output would interrupt the code that only wanted to
        // log.
        EXPECT_NO_THROW(pipeline.value()->log(LogLevel::Warning, QStringLiteral("still here")));

        ASSERT_EQ(healthy.size(), 1u);
        EXPECT_TRUE(containsLine(healthy[0], QStringLiteral("still here")));
        ASSERT_GE(console.size(), 2); // the failure and at least one frame of its stack
        // The error has no code, so its text has no brackets and equals that of the exception.
        EXPECT_EQ(console.first(), QStringLiteral("Log output failed: output broke"));
    }
}

TEST(LogPipelineTest, ALevelWithoutPrinterIsReportedNotThrown)
{
    std::vector<QStringList> written;
    QStringList console;
    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::make_unique<RecordingOutput>(&written));
    // The empty map leaves every level without a printer.
    auto pipeline = LogPipeline::create({}, std::move(outputs), [&console](const QString &line) { console << line; });
    ASSERT_TRUE(pipeline.isOk());

    EXPECT_NO_THROW(pipeline.value()->log(LogLevel::Error, QStringLiteral("x")));
    // Without a printer there are no lines, so the output is not called with an empty list either.
    EXPECT_TRUE(written.empty());
    ASSERT_FALSE(console.isEmpty());
    EXPECT_TRUE(console.first().startsWith(QLatin1String("Log printer failed: "))) << console.first().toStdString();
}

TEST(LogPipelineTest, LevelsBelowTheFilterAreDropped)
{
    std::vector<QStringList> written;
    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::make_unique<RecordingOutput>(&written));
    // The empty callback fills the console parameter, so that the level limit can be given after
    // it.
    auto pipeline = LogPipeline::create(printersForAllLevels(), std::move(outputs), {}, LogLevel::Info);
    ASSERT_TRUE(pipeline.isOk());

    pipeline.value()->log(LogLevel::Trace, QStringLiteral("trace"));
    pipeline.value()->log(LogLevel::Debug, QStringLiteral("debug"));
    pipeline.value()->log(LogLevel::Info, QStringLiteral("info"));
    pipeline.value()->log(LogLevel::Error, QStringLiteral("error"));

    // The limit is inclusive: of the four entries, Trace and Debug are dropped, while Info and
    // Error arrive.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(containsLine(written[0], QStringLiteral("info")));
    EXPECT_TRUE(containsLine(written[1], QStringLiteral("error")));
}

TEST(LogPipelineTest, AnOutputThatCannotStartFailsTheSetUp)
{
    std::vector<QStringList> written;
    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::make_unique<RecordingOutput>(&written));
    // The first output starts well and the second does not; one failure is enough to fail the
    // whole set-up.
    outputs.push_back(std::make_unique<RecordingOutput>(&written, true));
    const auto pipeline = LogPipeline::create(printersForAllLevels(), std::move(outputs));
    ASSERT_TRUE(pipeline.isErr());
    // The output's own error is passed on unchanged.
    EXPECT_EQ(pipeline.error().message(), QStringLiteral("cannot open"));
}

} // namespace
