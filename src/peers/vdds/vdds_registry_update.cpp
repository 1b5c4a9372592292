/*
 * Loads the registry file into an IniDocument, lets VddsRegistration correct it in memory and
 * writes it back only if that reported a change. A failed read or write passes through
 * fileFailure, which puts the path and the system's reason into the message.
 */
#include "peers/vdds/vdds_registry_update.h"

#include "foundation/utils/ini_document.h"
#include "foundation/utils/ini_parser.h"
#include "peers/vdds/vdds_registration.h"

#include <QFileInfo>

namespace {

AppError fileFailure(const QString &what, const QString &registryFile, const AppError &failure)
{
    // File failures carry the system's text and the path in their cause.
    const QString reason = failure.cause() ? describeException(failure.cause()) : failure.toString();
    return AppError(QStringLiteral("%1 %2: %3").arg(what, registryFile, reason));
}

} // namespace

QCoro::Task<Result<bool>> VddsRegistryUpdate::registerIn(QString registryFile)
{
    IniDocument document;
    if (QFileInfo::exists(registryFile)) {
        Result<IniDocument> read = co_await IniParser::readFile(registryFile);
        // Stopping here protects the file: going on with the empty document would write it back
        // without the entries already in it.
        if (read.isErr())
            co_return Err(fileFailure(QStringLiteral("could not read"), registryFile, read.error()));
        document = std::move(read).value();
    }
    if (!VddsRegistration::registerProgram(document))
        co_return Ok(false);
    const Result<void> written = co_await IniParser::writeFile(registryFile, document);
    if (written.isErr())
        co_return Err(fileFailure(QStringLiteral("could not write"), registryFile, written.error()));
    co_return Ok(true);
}
