#pragma once

#include <QStackedWidget>

class ProgressRing;
class QLabel;

/// The body of a page, showing one of three things: a progress ring while the page loads, a
/// message in its middle ("Keine Systeme konfiguriert.", "Fehler: …"), or the page's content.
/// It starts with the ring.
class PageBody : public QStackedWidget
{
    Q_OBJECT

public:
    explicit PageBody(QWidget *content, QWidget *parent = nullptr);

    void showRing();
    void showMessage(const QString &text);
    void showContent();

    bool isLoading() const;
    /// The message shown, empty while the ring or the content shows.
    QString message() const;
    QLabel *messageLabel() const { return m_message; }
    ProgressRing *ring() const { return m_ring; }

private:
    QWidget *m_ringPage;
    ProgressRing *m_ring;
    QLabel *m_message;
    QWidget *m_content;
};
