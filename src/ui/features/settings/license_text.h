#pragma once

#include <QString>

/// One third-party component that ships with Velmora and the licence it comes under.
struct LicenseText
{
    QString component;
    QString licence;
    QString text;
};
