#pragma once

#include "workflow/reachability.h"
#include "domain/entities/system.h"

#include <QFrame>

#include <optional>

class QLabel;
class ReachabilityLine;
class ToggleSwitch;

/// One imaging system on the systems screen: its name, a caption with its key name and
/// interface, and a switch that is on while the system is shown. The switch always shows
/// the stored value; a flip only asks for the change (`hiddenRequested`), and the card
/// follows once the store has it (`showSystem`).
class SystemCard : public QFrame
{
    Q_OBJECT

public:
    explicit SystemCard(const System &system, QWidget *parent = nullptr);

    /// Shows the stored state of the same system again, in place: a switch being pressed
    /// and the keyboard focus stay.
    void showSystem(const System &system);
    /// Shows whether the system can be reached; nothing before its first check (and for a
    /// hidden system, which is not checked).
    void showReachability(const std::optional<Reachability> &state);
    const QString &systemKey() const { return m_system.pkUuid; }

    /// "BVS: {bvs}  ·  Schnittstelle: {interface}", the interface upper-cased, "VDDS" when
    /// the system has none.
    static QString caption(const System &system);

    QString name() const;
    QString captionText() const;
    ToggleSwitch *toggle() const { return m_toggle; }
    ReachabilityLine *reachability() const { return m_reachability; }

Q_SIGNALS:
    void hiddenRequested(const QString &systemKey, bool hidden);

private:
    System m_system;
    QLabel *m_name;
    QLabel *m_caption;
    ReachabilityLine *m_reachability;
    ToggleSwitch *m_toggle;
};
