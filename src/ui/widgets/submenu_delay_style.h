#pragma once

#include <QProxyStyle>

#include <chrono>

/// The application's style with another delay before a menu opens the sub-menu under the
/// mouse. Set it on one menu; the application stylesheet still applies.
class SubmenuDelayStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit SubmenuDelayStyle(std::chrono::milliseconds delay, QObject *parent = nullptr);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    std::chrono::milliseconds m_delay;
};
