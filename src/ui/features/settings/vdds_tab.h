#pragma once

#include "foundation/platform/blocking_io.h"

#include <QWidget>

#include <chrono>

class FilePicker;
class NumberBox;
class PathField;
class SettingsForm;

/// "VDDS": the search window of the image-information request in days, and the path of the
/// Scanora interface.
class VddsTab : public QWidget
{
    Q_OBJECT

public:
    VddsTab(SettingsForm &form, FilePicker &picker, BlockingIo io, std::chrono::milliseconds debounce,
            QWidget *parent = nullptr);

    /// Shows the form's values (after loading).
    void showForm();

    NumberBox *searchWindowBox() const { return m_searchWindow; }
    PathField *scanoraField() const { return m_scanora; }

private:
    SettingsForm &m_form;
    NumberBox *m_searchWindow;
    PathField *m_scanora;
};
