#pragma once

#include <QDateTime>
#include <QWidget>

class QLabel;
class StatusDot;
struct HomeSummary;

/// The dashboard's banner: date line, greeting and status message on the left, the clock
/// and the systems line with its dot on the right, on a dark diagonal gradient.
class HomeHero : public QWidget
{
    Q_OBJECT

public:
    explicit HomeHero(QWidget *parent = nullptr);

    void setContent(const QDateTime &now, const HomeSummary &summary);

    QString dateLine() const;
    QString greeting() const;
    QString message() const;
    QString clock() const;
    QString systemsLine() const;
    QColor systemsDot() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_date;
    QLabel *m_greeting;
    QLabel *m_message;
    QLabel *m_clock;
    QLabel *m_systems;
    StatusDot *m_dot;
};
