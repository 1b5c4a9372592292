/*
 * Checks how parsed log entries appear as a two-level tree: each entry is a top row, and the lines
 * that belong to it are child rows. The fixture sends one sample log through the parser into the
 * model, and both tests read it back through model indexes. The first looks at texts, colours,
 * tool tips and parent links, the second at filtering and at turning a selection back into the
 * log's own lines. The expected values depend on the exact layout of the sample.
 */
#include "ui/features/admin/log_records_model.h"

#include "ui/features/admin/log_record_parser.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

const QString Top = QStringLiteral("┌────");
const QString Dashes = QStringLiteral("├┄┄┄┄");
const QString Bottom = QStringLiteral("└────");

/// Three entries as the file holds them: an info, an error with its failure and two
/// frames, a warning of two lines.
QStringList fileLines()
{
    return {Top, QStringLiteral("│ 09:00:00.000 (+0:00:00.100000)"), Dashes, QStringLiteral("│ 💡 gestartet"), Bottom,
            Top, QStringLiteral("│ Datei gesperrt"), Dashes, QStringLiteral("│ #0   ImageStore::copyIn"),
            QStringLiteral("│ #1   main"), Dashes, QStringLiteral("│ 09:00:01.000 (+0:00:01.100000)"), Dashes,
            QStringLiteral("│ ⛔ Export fehlgeschlagen"), Bottom,
            Top, QStringLiteral("│ 09:00:02.000 (+0:00:02.100000)"), Dashes, QStringLiteral("│ ⚠️ langsam"),
            QStringLiteral("│ ⚠️ noch immer"), Bottom};
}

class LogRecordsModelTest : public testing::Test
{
protected:
    // The members exist before this body runs, so the tester already watches when the records
    // arrive.
    LogRecordsModelTest() { m_model.setRecords(LogRecordParser::parse(fileLines())); }

    QStringList messages() const
    {
        QStringList shown;
        for (int row = 0; row < m_model.rowCount(); ++row)
            shown << m_model.index(row, LogRecordsModel::MessageColumn).data().toString();
        return shown;
    }

    LogRecordsModel m_model{Theme(), QFont()};
    // Declared after the model it points to, so it is also destroyed first.
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(LogRecordsModelTest, AnEntryIsARowWithItsDetailsFoldedUnderIt)
{
    ASSERT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(messages(), QStringList({"gestartet", "Export fehlgeschlagen", "langsam"}));
    const Theme theme;
    // The failure line comes before the frames, and the warning's second line is a detail without
    // its symbol.
    const struct
    {
        int row;
        QString time;
        QStringList details;
        QColor colour;
    } rows[] = {
        {0, QStringLiteral("09:00:00.000"), {}, theme.text},
        {1, QStringLiteral("09:00:01.000"), {"Datei gesperrt", "#0   ImageStore::copyIn", "#1   main"}, theme.logError},
        {2, QStringLiteral("09:00:02.000"), {"noch immer"}, theme.logWarning},
    };
    for (const auto &r : rows) {
        // Children are asked for under the column 0 index, which is also what a detail has to give
        // back as its parent.
        const QModelIndex entry = m_model.index(r.row, 0);
        EXPECT_EQ(entry.data().toString(), r.time) << r.row;
        EXPECT_FALSE(m_model.index(r.row, LogRecordsModel::LevelColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(m_model.index(r.row, LogRecordsModel::MessageColumn).data(Qt::ForegroundRole).value<QColor>(),
                  r.colour);
        ASSERT_EQ(m_model.rowCount(entry), r.details.size()) << r.row;
        for (int line = 0; line < r.details.size(); ++line) {
            const QModelIndex detail = m_model.index(line, LogRecordsModel::MessageColumn, entry);
            EXPECT_EQ(detail.data().toString(), r.details.at(line)) << r.row;
            EXPECT_EQ(detail.parent(), entry) << r.row;
            EXPECT_EQ(m_model.entryIndex(detail), entry) << r.row;
            EXPECT_FALSE(m_model.index(line, LogRecordsModel::TimeColumn, entry).data().isValid());
        }
    }
    // The failure in the entry's colour, the frames muted.
    const QModelIndex failure = m_model.index(1, 0);
    EXPECT_EQ(m_model.index(0, LogRecordsModel::MessageColumn, failure).data(Qt::ForegroundRole).value<QColor>(),
              theme.logError);
    EXPECT_EQ(m_model.index(1, LogRecordsModel::MessageColumn, failure).data(Qt::ForegroundRole).value<QColor>(),
              theme.textMuted);
    // The tool tip joins message and failure but leaves the frames out.
    EXPECT_EQ(m_model.index(1, LogRecordsModel::MessageColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Export fehlgeschlagen\nDatei gesperrt"));
}

TEST_F(LogRecordsModelTest, TheFilterDecidesTheRowsAndCopiesTakeTheFilesLinesOfEachEntryOnce)
{
    LogRecordFilter filter;
    filter.setShown(LogRecordFilter::Group::Info, false);
    m_model.setFilter(filter);
    EXPECT_EQ(messages(), QStringList({"Export fehlgeschlagen", "langsam"}));
    // The word stands only in the error's failure line, not in its message, so a hit in a detail
    // has to keep the entry.
    filter.setSearch(QStringLiteral("gesperrt"));
    m_model.setFilter(filter);
    EXPECT_EQ(messages(), QStringList({"Export fehlgeschlagen"}));
    // The row numbers below need all three entries back.
    m_model.setFilter(LogRecordFilter());
    ASSERT_EQ(m_model.rowCount(), 3);

    const QStringList lines = fileLines();
    const QModelIndex error = m_model.index(1, 0);
    // Out of order on purpose: two cells of the warning, then a detail of the error and the error
    // itself. The result still has file order, each entry once.
    const QModelIndexList selected{m_model.index(2, LogRecordsModel::MessageColumn), m_model.index(2, 0),
                                   m_model.index(0, LogRecordsModel::MessageColumn, error), error};
    EXPECT_EQ(m_model.linesOf(selected), lines.mid(5).join(QLatin1Char('\n')));
    EXPECT_EQ(m_model.linesOf({m_model.index(0, 0)}), lines.mid(0, 5).join(QLatin1Char('\n')));
    EXPECT_EQ(m_model.linesOf({}), QString());
}

} // namespace
