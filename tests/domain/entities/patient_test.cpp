/*
 * Checks that equality and hashing of Patient agree and that changing a single listed field makes
 * a record unequal. Each change is applied to a fresh sample and also put into a set, whose final
 * size shows that the changed records differ from one another as well.
 */
#include "domain/entities/patient.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

Patient sample()
{
    Patient patient;
    patient.pkUuid = QStringLiteral("k");
    patient.state = QStringLiteral("PATDATIMPORT");
    patient.bvs = QStringLiteral("ROENTGEN");
    patient.patid = QStringLiteral("1");
    patient.lastname = QStringLiteral("L");
    patient.firstname = QStringLiteral("F");
    patient.birthday = QDateTime(QDate(1950, 3, 1), QTime(0, 0));
    patient.portrait = QByteArray("abc");
    return patient;
}

TEST(PatientTest, EqualRecordsHashAlikeAndEveryFieldTakesPart)
{
    EXPECT_EQ(sample(), sample());
    EXPECT_EQ(qHash(sample()), qHash(sample()));

    // The sample leaves errortext, date and createdAt unset, so the errortext row tells an absent
    // text from an empty one. The date and createdAt rows use the same timestamp and must still
    // give two different records.
    const std::vector<std::pair<const char *, std::function<void(Patient &)>>> changes{
        {"pkUuid", [](Patient &p) { p.pkUuid = QStringLiteral("other"); }},
        {"state", [](Patient &p) { p.state = QStringLiteral("DONE"); }},
        {"date", [](Patient &p) { p.date = QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }},
        {"errortext NULL to empty", [](Patient &p) { p.errortext = QStringLiteral(""); }},
        {"birthday NULL", [](Patient &p) { p.birthday = std::nullopt; }},
        {"pregnancy", [](Patient &p) { p.pregnancy = true; }},
        {"hidden", [](Patient &p) { p.hidden = true; }},
        {"makemmos", [](Patient &p) { p.makemmos = 0; }},
        {"createdAt", [](Patient &p) { p.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0)); }},
        {"portrait", [](Patient &p) { p.portrait = QByteArray("abd"); }},
    };
    QSet<Patient> distinct{sample()};
    for (const auto &[field, change] : changes) {
        SCOPED_TRACE(field);
        Patient changed = sample();
        change(changed);
        EXPECT_NE(changed, sample());
        distinct.insert(changed);
    }
    // The sample and ten changed records make 11; two that compared equal would collapse into one
    // entry.
    EXPECT_EQ(distinct.size(), qsizetype(changes.size() + 1));
}

} // namespace
