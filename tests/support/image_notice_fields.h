#pragma once

#include "peers/sidexis/sidexis_message.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testing_support {

/// The nine fields of an image notice, as the imaging system writes them, with one patient's
/// values; a test changes the fields it is about.
struct ImageNoticeFields
{
    QString lastname = QStringLiteral("Müller");
    QString firstname = QStringLiteral("Jürgen");
    QString birthday = QStringLiteral("04.07.1980");
    QString patid = QStringLiteral("4711");
    QString type = QStringLiteral("OPG");
    QString date = QStringLiteral("31.12.2024");
    QString time = QStringLiteral("10:11:12");
    QString unused;
    QString fileName = QStringLiteral("bild1.jpg");

    QStringList list() const { return {lastname, firstname, birthday, patid, type, date, time, unused, fileName}; }
};

/// The framed image notice of `fields`; with another token, that kind of message with the same fields.
inline QByteArray imageNotice(const ImageNoticeFields &fields = {}, char token = 'M')
{
    return SidexisMessage::build(token, fields.list()).value();
}

} // namespace testing_support
