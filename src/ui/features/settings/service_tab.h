#pragma once

#include "foundation/errors/result.h"
#include "ui/widgets/icon_button.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class IconLabelButton;
class NumberBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SettingsForm;

/// "Service": the port of the REST API, its key (hidden behind "•" until shown), and the
/// button that restarts the background services and the API.
class ServiceTab : public QWidget
{
    Q_OBJECT

public:
    /// Stops and restarts the background services and the API; fails when the API cannot start.
    using RestartOperation = std::function<QCoro::Task<Result<void>>()>;

    ServiceTab(SettingsForm &form, RestartOperation restart, QWidget *parent = nullptr);

    /// Shows the form's values (after loading).
    void showForm();
    /// Whether a port was saved that the running API does not use yet; the hint says so
    /// until the services are restarted.
    void setRestartPending(bool pending);

    NumberBox *portBox() const { return m_port; }
    QLabel *portHint() const { return m_hint; }
    QLineEdit *apiKeyEdit() const { return m_apiKey; }
    QToolButton *revealButton() const { return m_reveal; }
    IconLabelButton *restartButton() const { return m_restartButton; }
    bool isKeyHidden() const { return m_keyHidden; }
    bool isRestarting() const { return m_restarting; }

Q_SIGNALS:
    /// A restart started here has ended; `error` is empty when it succeeded, else the API's
    /// start failure (the other services run again all the same).
    void restartFinished(const QString &error);
    /// A restart started here broke off with an unexpected failure.
    void restartFailed(const QString &failure);

private:
    QCoro::Task<> _restart();
    void _setKeyHidden(bool hidden);
    void _setRestarting(bool restarting);

    SettingsForm &m_form;
    RestartOperation m_restartOperation;
    NumberBox *m_port;
    QLabel *m_hint;
    QLineEdit *m_apiKey;
    IconButton *m_reveal;
    IconLabelButton *m_restartButton;
    bool m_keyHidden = true;
    bool m_restarting = false;
};
