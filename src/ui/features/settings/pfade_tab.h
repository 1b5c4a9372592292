#pragma once

#include "foundation/platform/blocking_io.h"

#include <QWidget>

#include <chrono>

class FilePicker;
class PathField;
class QLineEdit;
class SettingsForm;

/// "SIDEXIS": the two mailbox files of the Sidexis system and the station name this
/// workstation signs its Sidexis messages with.
class PfadeTab : public QWidget
{
    Q_OBJECT

public:
    PfadeTab(SettingsForm &form, FilePicker &picker, BlockingIo io, std::chrono::milliseconds debounce,
             QWidget *parent = nullptr);

    /// Shows the form's values (after loading).
    void showForm();

    PathField *inboxField() const { return m_inbox; }
    PathField *outboxField() const { return m_outbox; }
    QLineEdit *stationNameEdit() const { return m_stationName; }

private:
    SettingsForm &m_form;
    PathField *m_inbox;
    PathField *m_outbox;
    QLineEdit *m_stationName;
};
