/*
 * Centres the ring and the label below it: the stretches at both ends share the spare height
 * equally, and each widget is aligned to the horizontal centre.
 */
#include "app/splash_view.h"

#include "core/widgets/progress_ring.h"
#include "core/widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

SplashView::SplashView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(new ProgressRing(Theme().ringLarge, Theme().ringLargeStroke, this), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(new QLabel(QStringLiteral("Velmora wird gestartet…"), this), 0, Qt::AlignHCenter);
    layout->addStretch();
}
