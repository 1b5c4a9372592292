#pragma once

#include <QString>
#include <QUrl>

/// What the settings page tells about the program: its version, where updates are looked for
/// and the maker's web address (all set by the build).
struct ProductInfo
{
    QString version;
    QUrl updateFeedUrl;
    QUrl makerUrl;
};
