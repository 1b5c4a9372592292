#pragma once

#include <QWidget>

class DropDown;
class TabBar;

/// Every shared control of the window side by side: enabled, hovered, disabled, busy and
/// with the keyboard's focus ring. Only for looking at them (one of the screenshots).
class ControlGallery : public QWidget
{
    Q_OBJECT

public:
    explicit ControlGallery(QWidget *parent = nullptr);

    /// The tab row draws its ring itself, so it needs the real keyboard focus to show it.
    TabBar *tabs() const { return m_tabs; }
    /// A drop-down list to open for the picture of its pop-up.
    DropDown *dropDown() const { return m_dropDown; }

private:
    TabBar *m_tabs;
    DropDown *m_dropDown;
};
