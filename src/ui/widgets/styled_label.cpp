/*
 * Builds a QLabel and colours its text through the label's own palette.
 */
#include "ui/widgets/styled_label.h"

#include <QLabel>

QLabel *StyledLabel::create(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setColor(label, color);
    return label;
}

void StyledLabel::setColor(QLabel *label, const QColor &color)
{
    QPalette colors = label->palette();
    // Naming no colour group sets all three, the disabled one included.
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}
