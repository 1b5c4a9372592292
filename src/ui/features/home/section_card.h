#pragma once

#include <QFrame>
#include <QList>

class IconSquare;
class QLabel;
class QVBoxLayout;

/// A framed dashboard section: a header with the title and, at the right, a count (and a
/// chevron when the card leads somewhere) above rows separated by thin lines. A tappable
/// card reacts to a click anywhere on it and to Enter or Space when focused.
class SectionCard : public QFrame
{
    Q_OBJECT

public:
    SectionCard(const QString &title, bool tappable, QWidget *parent = nullptr);

    void setTitleColor(const QColor &color);
    void setCount(int count);
    /// Replaces the rows; without any, shows `emptyText` instead.
    void setRows(const QList<QWidget *> &rows, const QString &emptyText = {});

    bool isTappable() const { return m_tappable; }
    QString title() const;
    QString countText() const;
    /// The rows shown; none while the empty text shows.
    QList<QWidget *> rows() const { return m_rows; }
    /// The empty text while it shows, else empty.
    QString emptyText() const;

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _clearRows();

    bool m_tappable;
    bool m_pressed = false;
    QLabel *m_title;
    QLabel *m_count;
    QVBoxLayout *m_body;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_bodyWidgets;
    QLabel *m_empty = nullptr;
};
