/*
 * Wraps a text into at most a set number of lines and draws them, with an ellipsis where the rest
 * does not fit. Both the height and the painting come from linesAt, laid out afresh on each call
 * with the current font, so the room asked for at a width matches the lines drawn there.
 */
#include "ui/widgets/elided_label.h"

#include "ui/widgets/bounded_text.h"

#include <QPainter>
#include <QTextLayout>

ElidedLabel::ElidedLabel(const QString &text, int maximumLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_maximumLines(maximumLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void ElidedLabel::setColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

QStringList ElidedLabel::linesAt(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    // Line breaks in the text count as spaces: the label shows a summary, not a document.
    QString flat = BoundedText::cut(m_text);
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text instead of its own share, so
        // elidedText can tell whether something is cut. With a maximum of 3, two lines wrap
        // normally and the third is elided from its start to the end of the text.
        if (lines.size() == m_maximumLines - 1) {
            const QString rest = flat.mid(line.textStart());
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ElidedLabel::heightForWidth(int width) const
{
    // A width of zero or less yields no lines; the height still stays at one line.
    const qsizetype lines = std::max<qsizetype>(1, linesAt(width).size());
    return static_cast<int>(lines) * fontMetrics().lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(BoundedText::cut(m_text));
    // Asks for one line of at most 400 pixels; narrower widths get their height from
    // heightForWidth.
    return {std::min(width, 400), fontMetrics().lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    const int spacing = fontMetrics().lineSpacing();
    for (const QString &line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}
