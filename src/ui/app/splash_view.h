#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class FolderOpener;
class ProgressRing;
class QLabel;
class QPushButton;

/// Where the buttons of a failed start-up lead.
struct SplashActions
{
    /// Shows the log folder ("Protokoll öffnen"); none: the button is not offered.
    FolderOpener *folderOpener = nullptr;
    QString logFolder;
    /// Ends the program ("Beenden"); none: the application quits.
    std::function<void()> quit = {};
};

/// Shown while the start-up runs: a progress ring above "Velmora wird gestartet…". When the
/// start-up fails the ring stops and the view says so: "Velmora konnte nicht starten", why in
/// a sentence, the technical text below it (selectable, to pass on), and the ways out
/// "Erneut versuchen", "Protokoll öffnen" and "Beenden".
class SplashView : public QWidget
{
    Q_OBJECT

public:
    explicit SplashView(SplashActions actions = {}, QWidget *parent = nullptr);

    /// The ring and "Velmora wird gestartet…" (a start-up runs).
    void showStarting();
    /// Why the start-up failed; `failure` is the failing step's text.
    void showFailure(const QString &failure);
    bool isShowingFailure() const;

    ProgressRing *ring() const { return m_ring; }
    QLabel *startingLabel() const { return m_startingLabel; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *reasonLabel() const { return m_reason; }
    QLabel *detailsLabel() const { return m_details; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *openLogButton() const { return m_openLog; }
    QPushButton *quitButton() const { return m_quit; }

Q_SIGNALS:
    /// "Erneut versuchen" was pressed.
    void retryRequested();

private:
    SplashActions m_actions;
    QWidget *m_starting;
    ProgressRing *m_ring;
    QLabel *m_startingLabel;
    QWidget *m_failure;
    QLabel *m_title;
    QLabel *m_reason;
    QLabel *m_details;
    QPushButton *m_retry;
    QPushButton *m_openLog;
    QPushButton *m_quit;
};
