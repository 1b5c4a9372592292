#pragma once

#include <QWidget>

class ServiceContainer;

/// Builds the page of each navigation entry from the services it needs; entries whose
/// screen does not exist yet get a plain page naming them.
class ShellPages
{
public:
    explicit ShellPages(ServiceContainer &container);

    /// The page of the entry at this position (AppShell::Entry), owned by `parent`.
    QWidget *build(int index, QWidget *parent) const;

private:
    ServiceContainer &m_container;
};
