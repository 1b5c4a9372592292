// A stand-in for an imaging system that appends image notices (M messages) to its outbox
// file, as fast as it can, each message with one write call.
//
//   outbox-appender <outbox> <count> <reopen|keep> <patid>
//
// "reopen" opens and closes the outbox around every message (a writer that picks up a new
// outbox after a rename); "keep" opens it once and appends to the same file until the end.
// Message n names the image file "img<n>.jpg"; every seventh message carries a long unused
// field so that its length needs both length bytes.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

QByteArray message(int index, const QByteArray &patid)
{
    const QByteArray unused = index % 7 == 0 ? QByteArray(300, 'u') : QByteArray();
    const QList<QByteArray> fields{"Appender", "Anna", "01.01.1990", patid, "OPG", "31.12.2024", "10:00:00",
                                   unused, "img" + QByteArray::number(index) + ".jpg"};
    QByteArray body("M", 1);
    body.append('\0');
    for (const QByteArray &field : fields) {
        body.append(field);
        body.append('\0');
    }
    body.append("\r\n");
    const qsizetype total = body.size() + 2;
    QByteArray result;
    result.append(static_cast<char>(total & 0xFF));
    result.append(static_cast<char>(total >> 8));
    return result + body;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: outbox-appender <outbox> <count> <reopen|keep> <patid>\n");
        return 2;
    }
    const QString path = args.at(1);
    const int count = args.at(2).toInt();
    const bool keep = args.at(3) == QLatin1String("keep");
    const QByteArray patid = args.at(4).toLatin1();
    const auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;

    std::unique_ptr<QFile> file;
    for (int index = 0; index < count; ++index) {
        if (!file) {
            file = std::make_unique<QFile>(path);
            // On Windows the open fails while the reader renames the outbox away; a writer
            // there tries again, as imaging systems do.
            QDeadlineTimer patience(5000);
            while (!file->open(mode) && !patience.hasExpired())
                QThread::msleep(5);
            if (!file->isOpen()) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
                return 1;
            }
        }
        const QByteArray bytes = message(index, patid);
        if (file->write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (!keep)
            file.reset();
    }
    return 0;
}
