#pragma once

#include <QString>
#include <QUrl>

/// What the settings page tells about the program: its version, where updates are looked for
/// and the maker's web address (all set by the build), and the folder of the licence texts of
/// the components it ships with (none: the page says they are missing).
struct ProductInfo
{
    QString version;
    QUrl updateFeedUrl;
    QUrl makerUrl;
    QString licensesFolder = {};
};
