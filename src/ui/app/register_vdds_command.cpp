/*
 * Awaits the registry update, then turns its result into one output line and the exit code.
 */
#include "ui/app/register_vdds_command.h"

#include "peers/vdds/vdds_registry_update.h"

QCoro::Task<int> RegisterVddsCommand::run(QString registryFile, LineWriter out, LineWriter err)
{
    // ASCII only: a Windows console shows umlauts of the ANSI code page garbled.
    const Result<bool> registered = co_await VddsRegistryUpdate::registerIn(registryFile);
    if (registered.isErr()) {
        err(QStringLiteral("Velmora konnte nicht eingetragen werden: ") + registered.error().message());
        co_return 1;
    }
    // Both outcomes are a success: true means the entry was written just now, false that it was
    // already there.
    out(registered.value() ? QStringLiteral("Velmora ist jetzt in %1 eingetragen.").arg(registryFile)
                           : QStringLiteral("Velmora ist bereits in %1 eingetragen.").arg(registryFile));
    co_return 0;
}
