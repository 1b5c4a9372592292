#include "ui/widgets/icon_label_button.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int RingStroke = 2;
// Room for the frame the stylesheet or the style draws around the contents.
constexpr int HorizontalPadding = 12;
constexpr int VerticalPadding = 6;

} // namespace

IconLabelButton::IconLabelButton(Icon glyph, const QString &label, QWidget *parent)
    : QPushButton(parent)
    , m_glyph(glyph)
    , m_icon(new QLabel(this))
    , m_ring(new ProgressRing(IconSize, RingStroke, this))
    , m_text(new QLabel(label, this))
{
    // The children only show; clicks, hover and focus belong to the button.
    for (QWidget *child : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_ring),
                           static_cast<QWidget *>(m_text)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setFixedSize(IconSize, IconSize);
    m_text->setForegroundRole(QPalette::ButtonText);
    m_ring->hide();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(HorizontalPadding, VerticalPadding, HorizontalPadding, VerticalPadding);
    row->setSpacing(Gap);
    row->addWidget(m_icon);
    row->addWidget(m_ring);
    // The label takes what room the button gets beyond its size hint; a stretch here would
    // make the button itself claim every free pixel of the row it stands in.
    row->addWidget(m_text, 1);

    // As wide as its content: a row of buttons at the end of a header stays compact.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(label);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action && !m_busy)
            m_action();
    });
    _updateColors();
    _updateEnabled();
}

QString IconLabelButton::label() const
{
    return m_text->text();
}

void IconLabelButton::setLabel(const QString &label)
{
    m_text->setText(label);
    setAccessibleName(label);
    updateGeometry();
}

void IconLabelButton::setGlyph(Icon glyph)
{
    m_glyph = glyph;
    _updateIcon();
}

void IconLabelButton::setLabelColor(const QColor &color)
{
    m_labelColor = color;
    _updateColors();
}

std::optional<QColor> IconLabelButton::labelColor() const
{
    return m_labelColor;
}

void IconLabelButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    _updateEnabled();
}

void IconLabelButton::setBusy(bool busy)
{
    m_busy = busy;
    m_icon->setVisible(!busy);
    m_ring->setVisible(busy);
    _updateEnabled();
}

bool IconLabelButton::isBusy() const
{
    return m_busy;
}

QLabel *IconLabelButton::iconLabel() const
{
    return m_icon;
}

QLabel *IconLabelButton::textLabel() const
{
    return m_text;
}

ProgressRing *IconLabelButton::progressRing() const
{
    return m_ring;
}

QSize IconLabelButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize IconLabelButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void IconLabelButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange
        || event->type() == QEvent::StyleChange)
        _updateIcon();
}

void IconLabelButton::_updateEnabled()
{
    // Busy for what it started, the button gets the focus back once it is done.
    m_focusReturn.setEnabled(this, !m_busy && m_action);
}

void IconLabelButton::_updateColors()
{
    // Without a colour of its own the label follows the button's palette.
    if (m_labelColor) {
        QPalette textPalette = m_text->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            textPalette.setColor(group, QPalette::ButtonText, *m_labelColor);
        m_text->setPalette(textPalette);
    }
    _updateIcon();
}

void IconLabelButton::_updateIcon()
{
    const QIcon icon = Icons::icon(m_glyph, _foreground());
    m_icon->setPixmap(icon.pixmap(QSize(IconSize, IconSize), devicePixelRatioF(),
                                  isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

QColor IconLabelButton::_foreground() const
{
    if (m_labelColor)
        return *m_labelColor;
    return palette().color(QPalette::Active, QPalette::ButtonText);
}
