/*
 * Checks how a stored error text becomes the German sentence shown to staff. The tables pair a
 * stored text with its sentence and run through one helper, which compares the two exactly. They
 * cover texts with a bracketed code, texts known by their wording alone, harmless variations
 * around both, and texts that nothing matches. A separate test walks the program's own list of
 * codes, so that a code without a sentence is noticed.
 */
#include "ui/features/orders/staff_error_text.h"

#include "foundation/errors/error_code.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The fallback for a text that is not recognised. Tests compare against it both ways: unknown
// texts must give it, and known codes must not.
const QString General = QStringLiteral("Beim Verarbeiten des Auftrags ist ein Fehler aufgetreten.");
const QString Timeout = QStringLiteral("Das Röntgenprogramm hat nicht geantwortet.");
// Used when the imaging system gave no text of its own. With a text, the full stop gives way to a
// colon and that text.
const QString BvsError = QStringLiteral("Das Röntgenprogramm meldet einen Fehler.");

struct Case
{
    // UTF-8 bytes, since some stored texts contain umlauts; the helper decodes them before the
    // call.
    const char *stored;
    QString sentence;
};

void expectSentences(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        // Names the stored text in a failure, because the expectation below is shared by all rows
        // of a table.
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(StaffErrorText::sentence(stored), c.sentence);
    }
}

TEST(StaffErrorTextTest, EachCodeOfTheErrorTableHasItsSentence)
{
    // What follows the code matters for some codes only. A timeout drops it, a BVS error passes it
    // on, and a process error takes just the number from it: "exited with code -1" gives
    // "Fehlercode -1", sign included, while "crashed" has no number and gives "mit einem Fehler".
    // The path and system message of a SIDEXIS send error are left out, so the row with nothing
    // after the code expects the same sentence.
    expectSentences({
        {"Exception: [STAGE1_TIMEOUT] PATDATIMPORT timeout: BVS did not set READY=1 within 60s", Timeout},
        {"Exception: [STAGE3_TIMEOUT] MMOINFEXPORT timeout: BVS did not set READY=1 within 60s", Timeout},
        {"Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s", Timeout},
        {"[STAGE1_BVS_ERROR] Patient gesperrt", QStringLiteral("Das Röntgenprogramm meldet einen Fehler: Patient gesperrt")},
        {"Exception: [STAGE3_BVS_ERROR] Keine Verbindung zur Datenbank",
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: Keine Verbindung zur Datenbank")},
        {"Exception: [STAGE4_BVS_ERROR] Export-Ordner voll",
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: Export-Ordner voll")},
        // The imaging system's own text is passed on as it is, brackets and all.
        {"Exception: [STAGE4_BVS_ERROR] [E12] Bild 3 fehlt",
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: [E12] Bild 3 fehlt")},
        // No ERRORTEXT at all (Velmora's stand-in text), or an empty one: nothing to pass on.
        {"[STAGE1_BVS_ERROR] BVS PATDATIMPORT error", BvsError},
        {"Exception: [STAGE3_BVS_ERROR] BVS MMOINFEXPORT error", BvsError},
        {"Exception: [STAGE4_BVS_ERROR] BVS MMOEXPORT error", BvsError},
        {"[STAGE1_BVS_ERROR] ", BvsError},
        {"[STAGE1_PROCESS_ERROR] BVS PATDATIMPORT exited with code 1",
         QStringLiteral("Das Röntgenprogramm wurde mit dem Fehlercode 1 beendet und hat nicht geantwortet.")},
        {"Exception: [STAGE3_PROCESS_ERROR] BVS MMOINFEXPORT exited with code 2",
         QStringLiteral("Das Röntgenprogramm wurde mit dem Fehlercode 2 beendet und hat nicht geantwortet.")},
        {"Exception: [STAGE4_PROCESS_ERROR] BVS MMOEXPORT exited with code -1",
         QStringLiteral("Das Röntgenprogramm wurde mit dem Fehlercode -1 beendet und hat nicht geantwortet.")},
        {"[STAGE4_PROCESS_ERROR] crashed",
         QStringLiteral("Das Röntgenprogramm wurde mit einem Fehler beendet und hat nicht geantwortet.")},
        {"[SIDEXIS_NOT_CONFIGURED] SIDEXIS Eingang-Pfad nicht konfiguriert für System SIDEXIS",
         QStringLiteral("Für Sidexis ist kein Eingangspostfach eingetragen.")},
        {"[SIDEXIS_SEND_ERROR] Cannot open file \\\\praxis-server\\sidexis\\eingang.sdx: Access is denied.",
         QStringLiteral("Die Patientendaten konnten nicht in das Eingangspostfach von Sidexis geschrieben werden.")},
        {"[SIDEXIS_SEND_ERROR] ",
         QStringLiteral("Die Patientendaten konnten nicht in das Eingangspostfach von Sidexis geschrieben werden.")},
    });
}

TEST(StaffErrorTextTest, EveryCodeTheProgramHasReadsAsMoreThanTheGeneralSentence)
{
// The list macro applies its argument to each pair of name and text. This one keeps the text and
// adds a comma, which turns the list into the elements of a braced initialiser; the trailing comma
// is allowed there.
#define VELMORA_ERROR_CODE_TEXT(name, text) QStringLiteral(text),
    const QStringList codes{VELMORA_ERROR_CODES(VELMORA_ERROR_CODE_TEXT)};
#undef VELMORA_ERROR_CODE_TEXT
    // Guards against an empty or shortened list, with which the loop would pass without checking
    // much. Adding a code means changing this number and giving the code a sentence, and the table
    // above should gain a row for it.
    ASSERT_EQ(codes.size(), 11);
    for (const QString &code : codes) {
        SCOPED_TRACE(code.toStdString());
        // The word after the code fits none of the detailed wordings, so a code that looks for
        // more, such as an exit number, has to manage without it.
        const QString sentence = StaffErrorText::sentence(QStringLiteral("Exception: [%1] etwas").arg(code));
        EXPECT_NE(sentence, General);
        // The bare code must not reach the staff, not even inside a longer sentence.
        EXPECT_FALSE(sentence.contains(code));
    }
}

TEST(StaffErrorTextTest, TextsWithoutCodeAreKnownByTheirMessage)
{
    // The placeholder takes the purpose of the module that lacks a path, so the three module names
    // lead to three different sentences.
    const QString notConfigured = QStringLiteral("Für das Röntgenprogramm ist kein Programm %1 eingetragen.");
    const QString unexpected =
        QStringLiteral("Beim Austausch mit dem Röntgenprogramm ist ein unerwarteter Fehler aufgetreten.");
    const QString ioError = QStringLiteral("Die Austauschdatei für das Röntgenprogramm konnte nicht geschrieben werden.");
    // Some texts start alike and must be told apart by what follows: "PATDATIMPORT unexpected
    // error" alone gives the unexpected sentence, but with a program that "could not be started"
    // it names that program. The path is taken from between the quotes, blanks included, and the
    // system's reason after it is dropped. The system name is likewise cut out of two wordings,
    // "BVS=XRAY1" and "BVS XRAY9 nicht konfiguriert".
    expectSentences({
        {"PATDATIMPORT module path not configured", notConfigured.arg(QStringLiteral("zur Übergabe der Patientendaten"))},
        {"Exception: MMOINFEXPORT module path not configured",
         notConfigured.arg(QStringLiteral("zum Abfragen der Bildinformationen"))},
        {"Exception: MMOEXPORT module path not configured", notConfigured.arg(QStringLiteral("zum Export der Bilder"))},
        {"PATDATIMPORT I/O error: Cannot open file", ioError},
        {"Exception: MMOEXPORT I/O error: No space left on device", ioError},
        {"PATDATIMPORT unexpected error: program \"C:\\BVS\\Patient Import.exe\" could not be started: Process failed "
         "to start: Das System kann die angegebene Datei nicht finden.",
         QStringLiteral("Das Röntgenprogramm konnte nicht gestartet werden: C:\\BVS\\Patient Import.exe")},
        {"Exception: MMOINFEXPORT unexpected error: program \"/opt/bvs/mmoinf\" could not be started: execve: No such "
         "file or directory",
         QStringLiteral("Das Röntgenprogramm konnte nicht gestartet werden: /opt/bvs/mmoinf")},
        {"PATDATIMPORT unexpected error", unexpected},
        {"Exception: MMOEXPORT unexpected error", unexpected},
        {"Bad state: No SYSTEM record for BVS=XRAY1", QStringLiteral("Das Röntgensystem XRAY1 ist nicht eingerichtet.")},
        {"BVS XRAY9 nicht konfiguriert", QStringLiteral("Das Röntgensystem XRAY9 ist nicht eingerichtet.")},
        {"Bad state: MMOEXPORT gestartet ohne MMO-Einträge (Patient 6f1c3a2e-0000-4000-8000-000000000001)",
         QStringLiteral("Für den Auftrag sind keine Bilder zum Exportieren verzeichnet.")},
        {"Keine Bilder im BVS gefunden.", QStringLiteral("Das Röntgenprogramm hat für diesen Auftrag keine Bilder gefunden.")},
        {"State transition failed", QStringLiteral("Der neue Stand des Auftrags konnte nicht gespeichert werden.")},
    });
}

TEST(StaffErrorTextTest, PrefixesBlanksAndFurtherLinesDoNotChangeTheSentence)
{
    // Blanks around the text, a leading "Exception: " or "Bad state: " and everything after the
    // first line are ignored. For "Patient gesperrt\r\nBitte Aufnahme schließen" the carriage
    // return has to go as well, or it would end up in the sentence and the exact comparison would
    // fail.
    expectSentences({
        {"[STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s", Timeout},
        {"Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s", Timeout},
        {"Bad state: [STAGE4_TIMEOUT] MMOEXPORT timeout", Timeout},
        {"  Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout \r\n", Timeout},
        {"Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout\nREADY=0", Timeout},
        {"Exception: [STAGE1_BVS_ERROR] Patient gesperrt\r\nBitte Aufnahme schließen",
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: Patient gesperrt")},
        {"Keine Bilder im BVS gefunden.\nNoch einmal versuchen",
         QStringLiteral("Das Röntgenprogramm hat für diesen Auftrag keine Bilder gefunden.")},
    });
}

TEST(StaffErrorTextTest, UnknownTextsGetTheGeneralSentenceAndAnEmptyTextNone)
{
    // A code counts only in capitals, inside brackets and at the start, after at most a known
    // prefix with its blank: "Exception:[" without the blank is not taken apart. DATABASE_ERROR
    // has the right form but no sentence, so the form alone is not enough. A text of nothing but
    // white space counts as empty. QString compares null and empty as equal, so those two rows
    // accept either.
    expectSentences({
        {"database is locked", General},
        {"[DATABASE_ERROR] database is locked", General},
        {"Exception: something odd", General},
        {"[stage1_timeout] lower case is no code", General},
        // A prefix counts at the start only.
        {"Fehler: Exception: [STAGE1_TIMEOUT] x", General},
        {"Exception:[STAGE1_TIMEOUT] x", General},
        {"STAGE1_TIMEOUT", General},
        {"[3] Patient konnte nicht an das Röntgensystem übergeben werden", General},
        {"", QString()},
        {" \n\t", QString()},
    });
}

} // namespace
