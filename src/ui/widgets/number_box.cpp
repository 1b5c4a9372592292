/*
 * Edits a double as text, with the stored number in m_value and the typed text living only in the
 * line edit until it is committed or stepped from. Committing and stepping both parse that text,
 * update m_value and then emit `entered`, without clamping. setValue() is the silent way back: it
 * rewrites the text and refreshes the step buttons. Parsing and formatting both follow the
 * widget's locale, so the text shown can be read again.
 */
#include "ui/widgets/number_box.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

constexpr int GlyphSize = 16;

} // namespace

NumberBox::NumberBox(QWidget *parent)
    : QAbstractSpinBox(parent)
    , m_up(_stepButton(1))
    , m_down(_stepButton(-1))
{
    // The stock buttons are small arrows stacked on each other; these stand side by side.
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setFixedHeight(Theme().controlHeight);
    setKeyboardTracking(false);
    connect(this, &QAbstractSpinBox::editingFinished, this, &NumberBox::_commit);
    setValue(0);
}

// Leaves the current value alone, even if it now lies outside. The minimum also decides whether
// validate() lets a minus sign be typed.
void NumberBox::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    _updateButtons();
    update();
}

void NumberBox::setSteps(double smallStep, double largeStep)
{
    m_smallStep = smallStep;
    m_largeStep = largeStep;
}

void NumberBox::setDecimals(int decimals)
{
    m_decimals = decimals;
    // Rewrites the text with the new number of decimals; a number typed but not committed is
    // replaced by the stored value.
    setValue(m_value);
}

void NumberBox::setValue(double value)
{
    m_value = value;
    lineEdit()->setText(_format(value));
    _updateButtons();
    update();
}

void NumberBox::stepBy(int steps)
{
    _step(steps * m_smallStep);
}

// Checks the form only, not the range, so out-of-range numbers reach `entered`. `decimals` stays
// -1 until a separator is seen, which makes a second separator invalid. With one decimal allowed
// and a comma locale, "2,55" sets it to 0, then 1, then 2, and is refused at the last digit. A
// lone "-" is merely intermediate.
QValidator::State NumberBox::validate(QString &input, int &) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QValidator::Acceptable;
    const QChar point = locale().decimalPoint().front();
    bool digitSeen = false;
    int decimals = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('-') && i == 0 && m_minimum < 0)
            continue;
        if ((c == point || c == QLatin1Char('.')) && decimals < 0 && m_decimals > 0) {
            decimals = 0;
            continue;
        }
        if (!c.isDigit())
            return QValidator::Invalid;
        digitSeen = true;
        if (decimals >= 0 && ++decimals > m_decimals)
            return QValidator::Invalid;
    }
    return digitSeen ? QValidator::Acceptable : QValidator::Intermediate;
}

void NumberBox::fixup(QString &input) const
{
    // A bare sign or separator is no number: the box shows its value again.
    if (std::isnan(_parse(input)))
        input = _format(m_value);
}

// Compares the stored value, not the typed text. A value of 120 in a range of 0 to 99 still allows
// stepping down, but not up.
QAbstractSpinBox::StepEnabled NumberBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (m_value > m_minimum)
        enabled |= StepDownEnabled;
    if (m_value < m_maximum)
        enabled |= StepUpEnabled;
    return enabled;
}

void NumberBox::keyPressEvent(QKeyEvent *event)
{
    // Caught before the base class, which would turn these keys into ten small steps through
    // stepBy().
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        _step(event->key() == Qt::Key_PageUp ? m_largeStep : -m_largeStep);
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumberBox::resizeEvent(QResizeEvent *event)
{
    QAbstractSpinBox::resizeEvent(event);
    _placeButtons();
}

// The glyph colour is part of the icon, so enabling or disabling the box needs new icons.
void NumberBox::changeEvent(QEvent *event)
{
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        _updateButtons();
}

QToolButton *NumberBox::_stepButton(int direction)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("NumberBoxStep"));
    // The keys step the box; the buttons are for the mouse and keep the focus in the text.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setIconSize(QSize(GlyphSize, GlyphSize));
    button->setFixedSize(Theme().numberBoxStep, Theme().numberBoxStep);
    button->setAccessibleName(direction > 0 ? QStringLiteral("Erhöhen") : QStringLiteral("Verringern"));
    connect(button, &QToolButton::clicked, this, [this, direction] {
        if (stepEnabled() & (direction > 0 ? StepUpEnabled : StepDownEnabled))
            stepBy(direction);
    });
    return button;
}

// Works from the right edge inwards: at width 120, height 32 and button size 24 the gap is 4, down
// sits at x 92 and up at x 68.
void NumberBox::_placeButtons()
{
    const int size = Theme().numberBoxStep;
    const int gap = (height() - size) / 2;
    m_down->move(width() - gap - size, gap);
    m_up->move(m_down->x() - size, gap);
}

void NumberBox::_updateButtons()
{
    const Theme theme;
    const StepEnabled enabled = isEnabled() ? stepEnabled() : StepEnabled(StepNone);
    for (auto [button, flag, glyph] : {std::tuple{m_up, StepUpEnabled, Icon::ExpandLess},
                                       std::tuple{m_down, StepDownEnabled, Icon::ExpandMore}}) {
        const bool on = enabled.testFlag(flag);
        button->setEnabled(on);
        button->setIcon(Icons::icon(glyph, on ? theme.textMuted : theme.textDisabled));
    }
}

void NumberBox::_commit()
{
    const double entry = _parse(text());
    // An empty entry keeps the value; the box shows it again.
    if (std::isnan(entry)) {
        setValue(m_value);
    } else {
        m_value = entry;
    }
    // An empty entry is still reported, as NaN, so the owner can tell it from a number.
    Q_EMIT entered(entry);
}

void NumberBox::_step(double delta)
{
    // A number typed but not yet committed is where the step starts.
    const double typed = _parse(text());
    const double from = std::isnan(typed) ? m_value : typed;
    // The value is set before the signal, so a setValue() from a connected slot has the last word.
    // Nothing is clamped: 95 with a large step of 10 reports 105.
    setValue(from + delta);
    Q_EMIT entered(from + delta);
}

double NumberBox::_parse(const QString &text) const
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    trimmed.replace(locale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    return ok ? number : std::numeric_limits<double>::quiet_NaN();
}

QString NumberBox::_format(double value) const
{
    // Whole numbers without decimals, others with as many as they need; no group separator,
    // which a German port number would otherwise read as a decimal point ("19.812").
    QLocale plain = locale();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', m_decimals);
    const QString point = locale().decimalPoint();
    // With two decimals and a comma locale, "2,50" becomes "2,5" and "3,00" becomes "3". Without
    // the check for a separator, a whole "100" would be cut to "1".
    if (m_decimals > 0 && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}
