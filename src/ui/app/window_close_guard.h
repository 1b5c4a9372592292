#pragma once

#include "ui/widgets/confirm_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

/// Keeps the bridge running when staff close the window: with a tray icon the window only
/// hides (the first time per data directory a hint says that Velmora goes on), without one
/// closing asks whether Velmora shall really end. Quitting from the tray asks the same. Only
/// a confirmed answer, or a stop that is not the user's (`allowClose`), lets the window close.
class WindowCloseGuard : public QObject
{
    Q_OBJECT

public:
    /// `hintShownMarker` is the file whose presence remembers that the hint was shown.
    WindowCloseGuard(QWidget *window, bool trayAvailable, QString hintShownMarker, QObject *parent = nullptr);

    static QString questionTitle() { return QStringLiteral("Velmora beenden?"); }
    static QString questionText()
    {
        return QStringLiteral("Solange Velmora nicht läuft, nimmt es keine Röntgenaufträge der Praxissoftware an.");
    }
    static QString hintText()
    {
        return QStringLiteral("Velmora läuft im Hintergrund weiter und nimmt weiter Röntgenaufträge an.");
    }

    /// Shows the window and asks whether to quit; `quitConfirmed` follows a yes. A question
    /// already open is raised instead of asked twice.
    void askToQuit();
    /// From now on the window closes without asking (the program is stopping).
    void allowClose();

    /// The open question, if any.
    ConfirmDialog *openQuestion() const { return m_question; }

Q_SIGNALS:
    /// The window went to the tray; `firstTime` once per data directory.
    void hiddenToTray(bool firstTime);
    void quitConfirmed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> _ask(QPointer<WindowCloseGuard> self);
    bool _takeFirstHide();

    QWidget *m_window;
    bool m_trayAvailable;
    QString m_hintShownMarker;
    bool m_closeAllowed = false;
    QPointer<ConfirmDialog> m_question;
};
