/*
 * Stacks three pages and switches between them. The current page is the only record of the state,
 * so the queries read it back instead of keeping a flag.
 */
#include "ui/widgets/page_body.h"

#include "ui/widgets/progress_ring.h"
#include "ui/widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PageBody::PageBody(QWidget *content, QWidget *parent)
    : QStackedWidget(parent)
    , m_ringPage(new QWidget(this))
    , m_ring(new ProgressRing(Theme().ringLarge, Theme().ringLargeStroke, m_ringPage))
    , m_message(new QLabel(this))
    , m_content(content)
{
    const Theme theme;
    auto *ringLayout = new QVBoxLayout(m_ringPage);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    addWidget(m_ringPage);
    addWidget(m_message);
    // Adding the content to the stack makes the stack its parent.
    addWidget(m_content);
    setCurrentWidget(m_ringPage);
}

void PageBody::showRing()
{
    setCurrentWidget(m_ringPage);
}

void PageBody::showMessage(const QString &text)
{
    m_message->setText(text);
    setCurrentWidget(m_message);
}

void PageBody::showContent()
{
    setCurrentWidget(m_content);
}

bool PageBody::isLoading() const
{
    return currentWidget() == m_ringPage;
}

QString PageBody::message() const
{
    // The label keeps its last text after another page is shown, so its text counts only while it
    // is current.
    return currentWidget() == m_message ? m_message->text() : QString();
}
