#pragma once

#include <QWidget>

/// Shown while the start-up runs: a progress ring above "Velmora wird gestartet…".
class SplashView : public QWidget
{
    Q_OBJECT

public:
    explicit SplashView(QWidget *parent = nullptr);
};
