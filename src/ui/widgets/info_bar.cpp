/*
 * Builds a message bar from a severity, a title and a text, with an optional close button. The
 * severity sets the glyph, its colour and the background once, in the constructor. Detail and
 * action can be added, replaced or removed later: the detail goes into the column under the text,
 * the action into the outer row before the close button. The close button only emits
 * closeRequested; the bar does not hide itself.
 */
#include "ui/widgets/info_bar.h"

#include "ui/widgets/bounded_text.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Information leaves the switch and shares the final return with any value outside the
// enumeration, so a glyph is always returned.
Icon glyphOf(Theme::Severity severity)
{
    switch (severity) {
    case Theme::Severity::Error:
        return Icon::Error;
    case Theme::Severity::Warning:
        return Icon::Warning;
    case Theme::Severity::Success:
        return Icon::CheckCircle;
    case Theme::Severity::Information:
        break;
    }
    return Icon::Info;
}

/// The bar's "severity" property, which the application's style sheet colours it by.
const char *severityName(Theme::Severity severity)
{
    switch (severity) {
    case Theme::Severity::Error:
        return "error";
    case Theme::Severity::Warning:
        return "warning";
    case Theme::Severity::Success:
        return "success";
    case Theme::Severity::Information:
        break;
    }
    return "information";
}

QColor glyphColorOf(const Theme &theme, Theme::Severity severity)
{
    switch (severity) {
    case Theme::Severity::Error:
        return theme.danger;
    case Theme::Severity::Warning:
        return theme.warning;
    case Theme::Severity::Success:
        return theme.success;
    case Theme::Severity::Information:
        break;
    }
    return theme.accent;
}

/// Titles wider than this (in pixels) put the text below them.
constexpr int LongTitleWidth = 240;

} // namespace

InfoBar::InfoBar(Theme::Severity severity, const QString &title, const QString &text, bool closable,
                 QWidget *parent)
    : QFrame(parent)
    , m_severity(severity)
    , m_title(new QLabel(BoundedText::cut(title), this))
    , m_text(new QLabel(text, this))
{
    const Theme theme;
    setObjectName(QStringLiteral("InfoBar"));
    // A style sheet rule that draws a border switches the palette's fill off (a toast has
    // one); the sheet then fills the bar by this property. Without a sheet the palette does.
    setProperty("severity", QString::fromLatin1(severityName(severity)));
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, theme.infoBarBackground(severity));
    setPalette(colors);
    setFrameShape(QFrame::NoFrame);

    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(glyphOf(severity), glyphColorOf(theme, severity)).pixmap(16, 16));
    QFont bold = m_title->font();
    bold.setWeight(QFont::DemiBold);
    m_title->setFont(bold);
    m_text->setWordWrap(true);
    // In line with the title when the close button makes the bar taller than one line.
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps QLabel from guessing at rich text, so a message containing angle brackets
    // or tags appears literally.
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme.spacingMedium, theme.spacingSmall, theme.spacingSmall, theme.spacingSmall);
    layout->setSpacing(theme.spacingMedium);
    layout->addWidget(icon, 0, Qt::AlignTop);
    // A long title would leave the text a narrow column beside it: the text goes below it then.
    // The text's column also holds the detail, under the text.
    m_texts = new QVBoxLayout;
    m_texts->setSpacing(2);
    m_texts->addWidget(m_text);
    // Measured after the semi-bold font is set, since that is the width the title really takes.
    // The choice is made once: a title of exactly 240 pixels stays beside the text, one of 241
    // goes above it.
    m_stacked = m_title->fontMetrics().horizontalAdvance(m_title->text()) > LongTitleWidth;
    if (m_stacked) {
        auto *column = new QVBoxLayout;
        column->setSpacing(theme.spacingXSmall);
        column->addWidget(m_title);
        column->addLayout(m_texts);
        layout->addLayout(column, 1);
    } else {
        layout->addWidget(m_title, 0, Qt::AlignTop);
        layout->addLayout(m_texts, 1);
    }
    if (closable) {
        m_close = new QToolButton(this);
        m_close->setIcon(Icons::icon(Icon::Close, theme.text));
        m_close->setAutoRaise(true);
        m_close->setToolTip(QStringLiteral("Schließen"));
        m_close->setAccessibleName(QStringLiteral("Schließen"));
        connect(m_close, &QToolButton::clicked, this, &InfoBar::closeRequested);
        layout->addWidget(m_close, 0, Qt::AlignTop);
    }
    // Takes the title as passed in, while the label shows, and title() returns, what
    // BoundedText::cut left of it.
    setAccessibleName(title);
}

QString InfoBar::title() const
{
    return m_title->text();
}

QString InfoBar::text() const
{
    return m_text->text();
}

// Creates the detail label on first use and reuses it for later texts. An empty detail deletes the
// label, so it leaves no gap under the text.
void InfoBar::setDetail(const QString &detail)
{
    if (detail.isEmpty()) {
        delete m_detail;
        // Must be cleared, because detail() and the next call take a non-null pointer for a living
        // label.
        m_detail = nullptr;
        return;
    }
    if (!m_detail) {
        const Theme theme;
        m_detail = new QLabel(this);
        QFont small = m_text->font();
        small.setPixelSize(theme.fontErrorDetail);
        m_detail->setFont(small);
        QPalette colors = m_detail->palette();
        colors.setColor(QPalette::WindowText, theme.textMuted);
        m_detail->setPalette(colors);
        m_detail->setWordWrap(true);
        m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_detail->setTextFormat(Qt::PlainText);
        m_detail->setObjectName(QStringLiteral("InfoBarDetail"));
        // m_texts is the column under the title or beside it, so the detail lands below the text
        // in both arrangements.
        m_texts->addWidget(m_detail);
    }
    m_detail->setText(detail);
}

QString InfoBar::detail() const
{
    return m_detail ? m_detail->text() : QString();
}

void InfoBar::setAction(const QString &label, std::function<void()> action)
{
    // Each call replaces the earlier button, which also leaves the layout as it is destroyed; on
    // the first call there is nothing to delete.
    delete m_action;
    m_action = new QPushButton(label, this);
    // The button keeps its own copy of the function. An empty function still shows a button, but
    // clicking it does nothing.
    connect(m_action, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // The cast relies on the constructor having installed a QHBoxLayout as the bar's layout.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Inserting at the close button's index pushes that button one place to the right, so it stays
    // last. Side by side the row holds icon 0, title 1, texts 2 and close 3: the action takes 3
    // and close moves to 4. Without a close button the action is appended.
    const int beforeClose = m_close ? row->indexOf(m_close) : row->count();
    row->insertWidget(beforeClose, m_action, 0, Qt::AlignVCenter);
}
