/*
 * Stores the switch inverted as an application property, so an unset property, or no application,
 * means enabled.
 */
#include "ui/widgets/motion.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

constexpr char StillProperty[] = "velmoraStill";

} // namespace

bool Motion::enabled()
{
    return !(qApp && qApp->property(StillProperty).toBool());
}

void Motion::setEnabled(bool enabled)
{
    if (qApp)
        qApp->setProperty(StillProperty, !enabled);
}
