/*
 * Builds a centred column of labels with a button under it. The card only displays: it connects
 * nothing to the button, and its owner reaches the button and the two changeable labels through
 * the accessors. The texts are set once, in the constructor.
 */
#include "ui/features/settings/about_card.h"

#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const char *const ProductName = "Velmora";
const char *const MakerName = "Kaltmark GmbH";
// Holds an umlaut as UTF-8 bytes, so it has to be read with `fromUtf8`.
const char *const UpdateLabel = "Auf Updates prüfen";

} // namespace

AboutCard::AboutCard(const QString &version, const QUrl &makerUrl, QWidget *parent)
    : QFrame(parent)
    , m_version(new QLabel(versionText(version), this))
    , m_makerUrl(new QLabel(makerUrl.toString(), this))
    , m_update(new IconLabelButton(Icon::Refresh, QString::fromUtf8(UpdateLabel), this))
{
    const Theme theme;
    setObjectName(QStringLiteral("AboutCard"));

    auto *name = new QLabel(QString::fromUtf8(ProductName), this);
    QFont titleFont = ThemeFonts::body(theme.fontTitle);
    titleFont.setWeight(QFont::DemiBold);
    name->setFont(titleFont);

    // A palette role instead of a fixed colour, so the muted text follows the palette.
    m_version->setForegroundRole(QPalette::PlaceholderText);
    auto *maker = new QLabel(QString::fromUtf8(MakerName), this);
    // Keeps the label from guessing the format and reading the address as rich text.
    m_makerUrl->setTextFormat(Qt::PlainText);
    m_makerUrl->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_makerUrl->setAccessibleName(m_makerUrl->text());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    layout->setSpacing(theme.spacingXSmall);
    // The order in this list is the order on the card from top to bottom.
    for (QLabel *label : {name, m_version, maker, m_makerUrl}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(theme.spacingLarge);
    layout->addWidget(m_update, 0, Qt::AlignHCenter);
}

QString AboutCard::versionText(const QString &version)
{
    return QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("…") : version);
}
