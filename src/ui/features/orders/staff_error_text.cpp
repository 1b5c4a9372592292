#include "ui/features/orders/staff_error_text.h"

#include "foundation/errors/error_code.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

/// A row of the table: a stored text whose code is one of `codes` (none: a text without a
/// code) and whose message matches `message` as a whole reads as `sentence`; "%1" in the
/// sentence stands for what the message's first group caught.
struct Rule
{
    std::vector<ErrorCode> codes;
    QRegularExpression message;
    QString sentence;
};

const QString General = QStringLiteral("Beim Verarbeiten des Auftrags ist ein Fehler aufgetreten.");

QRegularExpression whole(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// The first row that matches wins, so a code's exact messages come before its catch-all.
std::vector<Rule> makeRules()
{
    using enum ErrorCode;
    const QString exchanges = QStringLiteral("(?:PATDATIMPORT|MMOINFEXPORT|MMOEXPORT)");
    const QString notConfigured = QStringLiteral("Für das Röntgenprogramm ist kein Programm %1 eingetragen.");
    const QString systemMissing = QStringLiteral("Das Röntgensystem %1 ist nicht eingerichtet.");
    return {
        {{Stage1Timeout, Stage3Timeout, Stage4Timeout}, whole(QStringLiteral(".*")),
         QStringLiteral("Das Röntgenprogramm hat nicht geantwortet.")},
        // The system set ERRORLEVEL without ERRORTEXT (Velmora's stand-in text) or with an empty one.
        {{Stage1BvsError, Stage3BvsError, Stage4BvsError}, whole(QStringLiteral("(?:BVS %1 error)?").arg(exchanges)),
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler.")},
        {{Stage1BvsError, Stage3BvsError, Stage4BvsError}, whole(QStringLiteral("(.+)")),
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: %1")},
        // A non-zero exit is reported only when no answer followed it.
        {{Stage1ProcessError, Stage3ProcessError, Stage4ProcessError},
         whole(QStringLiteral("BVS %1 exited with code (-?\\d+)").arg(exchanges)),
         QStringLiteral("Das Röntgenprogramm wurde mit dem Fehlercode %1 beendet und hat nicht geantwortet.")},
        {{Stage1ProcessError, Stage3ProcessError, Stage4ProcessError}, whole(QStringLiteral(".*")),
         QStringLiteral("Das Röntgenprogramm wurde mit einem Fehler beendet und hat nicht geantwortet.")},
        {{SidexisNotConfigured}, whole(QStringLiteral(".*")),
         QStringLiteral("Für Sidexis ist kein Eingangspostfach eingetragen.")},
        {{SidexisSendError}, whole(QStringLiteral(".*")),
         QStringLiteral("Die Patientendaten konnten nicht in das Eingangspostfach von Sidexis geschrieben werden.")},

        {{}, whole(QStringLiteral("PATDATIMPORT module path not configured")),
         notConfigured.arg(QStringLiteral("zur Übergabe der Patientendaten"))},
        {{}, whole(QStringLiteral("MMOINFEXPORT module path not configured")),
         notConfigured.arg(QStringLiteral("zum Abfragen der Bildinformationen"))},
        {{}, whole(QStringLiteral("MMOEXPORT module path not configured")),
         notConfigured.arg(QStringLiteral("zum Export der Bilder"))},
        // Reading is retried until the deadline; only writing the exchange file ends an exchange.
        {{}, whole(QStringLiteral("%1 I/O error: .*").arg(exchanges)),
         QStringLiteral("Die Austauschdatei für das Röntgenprogramm konnte nicht geschrieben werden.")},
        {{},
         whole(QStringLiteral("%1 unexpected error: program \"(.+)\" could not be started(?:: .*)?").arg(exchanges)),
         QStringLiteral("Das Röntgenprogramm konnte nicht gestartet werden: %1")},
        {{}, whole(QStringLiteral("%1 unexpected error(?:: .*)?").arg(exchanges)),
         QStringLiteral("Beim Austausch mit dem Röntgenprogramm ist ein unerwarteter Fehler aufgetreten.")},
        {{}, whole(QStringLiteral("No SYSTEM record for BVS=(.+)")), systemMissing},
        {{}, whole(QStringLiteral("BVS (.+) nicht konfiguriert")), systemMissing},
        {{}, whole(QStringLiteral("MMOEXPORT gestartet ohne MMO-Einträge.*")),
         QStringLiteral("Für den Auftrag sind keine Bilder zum Exportieren verzeichnet.")},
        {{}, whole(QStringLiteral("Keine Bilder im BVS gefunden\\.")),
         QStringLiteral("Das Röntgenprogramm hat für diesen Auftrag keine Bilder gefunden.")},
        {{}, whole(QStringLiteral("State transition failed")),
         QStringLiteral("Der neue Stand des Auftrags konnte nicht gespeichert werden.")},
    };
}

const std::vector<Rule> &rules()
{
    static const std::vector<Rule> table = makeRules();
    return table;
}

std::optional<ErrorCode> codeNamed(QStringView text)
{
#define VELMORA_ERROR_CODE_MATCH(name, codeText) \
    if (text == QLatin1String(codeText))         \
        return ErrorCode::name;
    VELMORA_ERROR_CODES(VELMORA_ERROR_CODE_MATCH)
#undef VELMORA_ERROR_CODE_MATCH
    return std::nullopt;
}

/// The stored text's code and message: the text of an AppError is "[CODE] message".
struct Parsed
{
    /// Set when the text carries a code, even one the program does not know.
    std::optional<QString> codeText;
    QString message;
};

Parsed parse(const QString &stored)
{
    QString text = stored.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    // A stage processor puts one of these before the exchange's error.
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        if (text.startsWith(prefix)) {
            text = text.sliced(prefix.size()).trimmed();
            break;
        }
    }
    static const QRegularExpression coded(
        QRegularExpression::anchoredPattern(QStringLiteral("\\[([A-Z0-9_]+)\\] ?(.*)")));
    const QRegularExpressionMatch match = coded.match(text);
    if (!match.hasMatch())
        return {std::nullopt, text};
    return {match.captured(1), match.captured(2)};
}

} // namespace

QString StaffErrorText::sentence(const QString &stored)
{
    if (stored.trimmed().isEmpty())
        return {};
    const Parsed parsed = parse(stored);
    const std::optional<ErrorCode> code = parsed.codeText ? codeNamed(*parsed.codeText) : std::nullopt;
    if (parsed.codeText && !code)
        return General;
    for (const Rule &rule : rules()) {
        const bool forCode = code ? std::find(rule.codes.begin(), rule.codes.end(), *code) != rule.codes.end()
                                  : rule.codes.empty();
        if (!forCode)
            continue;
        const QRegularExpressionMatch match = rule.message.match(parsed.message);
        if (!match.hasMatch())
            continue;
        return rule.sentence.contains(QLatin1String("%1")) ? rule.sentence.arg(match.captured(1)) : rule.sentence;
    }
    return General;
}
