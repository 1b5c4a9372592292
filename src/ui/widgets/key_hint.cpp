/*
 * Builds shortcut texts by concatenation; zero-based page position 0 gives "Strg+1".
 */
#include "ui/widgets/key_hint.h"

QString KeyHint::page(int position)
{
    return QStringLiteral("Strg+") + QString::number(position + 1);
}

QString KeyHint::withKeys(const QString &label, const QString &keys)
{
    return label + QStringLiteral(" (") + keys + QLatin1Char(')');
}
