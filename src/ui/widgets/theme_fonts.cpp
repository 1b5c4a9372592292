/*
 * Registers the bundled font files on first use and hands out fonts and family names from the
 * result. The public methods for the body and icon fonts go through _families(), whose static
 * value does the loading; monospace() needs no bundled file.
 */
#include "ui/widgets/theme_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QString registerFonts(const QStringList &resources)
{
    QString family;
    for (const QString &resource : resources) {
        // A file that cannot be loaded gives -1, for which the family list is empty, so it is
        // skipped.
        const int id = QFontDatabase::addApplicationFont(resource);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The first family found names the whole set; later files are still registered.
        if (family.isEmpty() && !families.isEmpty())
            family = families.constFirst();
    }
    return family;
}

} // namespace

const ThemeFonts::Families &ThemeFonts::_families()
{
    // Registered once per process; QFontDatabase keeps them until the application ends.
    static const Families families{
        registerFonts({QStringLiteral(":/fonts/Inter-Regular.otf"),
                       QStringLiteral(":/fonts/Inter-Medium.otf"),
                       QStringLiteral(":/fonts/Inter-SemiBold.otf"),
                       QStringLiteral(":/fonts/Inter-Bold.otf")}),
        registerFonts({QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")}),
    };
    return families;
}

QString ThemeFonts::bodyFamily()
{
    return _families().body;
}

QString ThemeFonts::iconFamily()
{
    return _families().icons;
}

QFont ThemeFonts::body(int pixelSize)
{
    QFont font(bodyFamily());
    // Must be above zero, or Qt ignores the size.
    font.setPixelSize(pixelSize);
    return font;
}

QFont ThemeFonts::monospace(int pixelSize)
{
    const QString consolas = QStringLiteral("Consolas");
    // The lookup avoids Qt silently substituting another font, perhaps a proportional one.
    QFont font = QFontDatabase::hasFamily(consolas) ? QFont(consolas)
                                                    : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}
