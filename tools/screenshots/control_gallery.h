#pragma once

#include <QWidget>

/// Every shared control of the window side by side: enabled, disabled, hovered and busy.
/// Only for looking at them (one of the screenshots).
class ControlGallery : public QWidget
{
    Q_OBJECT

public:
    explicit ControlGallery(QWidget *parent = nullptr);
};
