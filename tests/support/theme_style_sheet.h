#pragma once

#include "ui/widgets/theme.h"

#include <QApplication>

namespace testing_support {

/// Puts the theme's stylesheet on the application for one test, as the program does at
/// start, and gives the application its former stylesheet back.
class ThemeStyleSheet
{
public:
    ThemeStyleSheet()
        : m_former(qApp->styleSheet())
    {
        qApp->setStyleSheet(Theme().styleSheet());
    }
    ~ThemeStyleSheet() { qApp->setStyleSheet(m_former); }
    ThemeStyleSheet(const ThemeStyleSheet &) = delete;
    ThemeStyleSheet &operator=(const ThemeStyleSheet &) = delete;

private:
    QString m_former;
};

} // namespace testing_support
