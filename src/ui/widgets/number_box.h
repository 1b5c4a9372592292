#pragma once

#include <QAbstractSpinBox>

class QToolButton;

/// A number entry with inline spin buttons, side by side at its right as the window's other
/// controls draw their glyphs, as high as a button. It reports what the user entered, unclamped, as
/// `entered` (NaN for an empty entry) when a typed number is committed (Enter, leaving the
/// box) or a step is taken; whoever owns the value decides what to keep and shows it with
/// `setValue`. Up, Down and the wheel take the small step, Page Up and Page Down the large one.
class NumberBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit NumberBox(QWidget *parent = nullptr);

    /// The range the spin buttons stay within.
    void setRange(double minimum, double maximum);
    void setSteps(double smallStep, double largeStep);
    /// How many decimals may be typed; 0 for whole numbers.
    void setDecimals(int decimals);

    double value() const { return m_value; }
    /// Shows the value; emits nothing.
    void setValue(double value);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

Q_SIGNALS:
    void entered(double value);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _commit();
    void _step(double delta);
    /// The typed text as a number; NaN when it is empty or no number.
    double _parse(const QString &text) const;
    QString _format(double value) const;
    QToolButton *_stepButton(int direction);
    void _placeButtons();
    void _updateButtons();

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 99;
    double m_smallStep = 1;
    double m_largeStep = 10;
    int m_decimals = 0;
    QToolButton *m_up;
    QToolButton *m_down;
};
