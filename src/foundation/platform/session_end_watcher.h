#pragma once

#include <QObject>

#include <functional>

/// Runs the program's orderly stop when the user's session ends (signing out, shutting down).
/// Windows asks every top-level window with WM_QUERYENDSESSION and then ends the session with
/// WM_ENDSESSION; a program still running when its answer to WM_ENDSESSION returns is killed.
/// The watcher keeps a hidden top-level window of its own, so the messages arrive whether or
/// not the program's window exists, and runs `stopNow` inside WM_ENDSESSION, before it
/// answers. Elsewhere the end of a session arrives as a termination signal, and the watcher
/// does nothing.
class SessionEndWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SessionEndWatcher(std::function<void()> stopNow, QObject *parent = nullptr);
    ~SessionEndWatcher() override;

    /// The window that receives the session messages (a HWND on Windows), null elsewhere.
    void *nativeWindow() const { return m_window; }
    /// The class name of that window, by which a test finds it.
    static QString windowClassName() { return QStringLiteral("VelmoraSessionEndWatcher"); }

    /// What the watcher answers to the platform's "may the session end?" (always yes: the
    /// orderly stop runs when it does end) and what it does when the session ends or not.
    bool queryEnd();
    void endSession(bool ending);

private:
    std::function<void()> m_stopNow;
    void *m_window = nullptr;
    bool m_stopped = false;
};
