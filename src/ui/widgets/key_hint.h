#pragma once

#include <QString>

/// The names of the window's shortcuts as a German keyboard labels its keys, and the tool
/// tip that names a control's shortcut after its label ("Löschen (Entf)").
class KeyHint
{
public:
    static constexpr const char *Delete = "Entf";
    static constexpr const char *Reload = "F5";
    static constexpr const char *Find = "Strg+F";
    static constexpr const char *SelectAll = "Strg+A";

    /// "Strg+1" … "Strg+6" for the navigation entry at `position` (0 to 5).
    static QString page(int position);
    /// `label` followed by its keys in brackets.
    static QString withKeys(const QString &label, const QString &keys);
    static QString withKeys(const QString &label, const char *keys) { return withKeys(label, QString::fromUtf8(keys)); }
};
