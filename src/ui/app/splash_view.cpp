#include "ui/app/splash_view.h"

#include "ui/app/startup_failure_reason.h"
#include "ui/platform/folder_opener.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const StartingText = "Velmora wird gestartet…";
const char *const FailedTitle = "Velmora konnte nicht starten";
const char *const RetryLabel = "Erneut versuchen";
const char *const OpenLogLabel = "Protokoll öffnen";
const char *const QuitLabel = "Beenden";
constexpr int TextWidth = 520;
constexpr int IconSize = 40;

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFixedWidth(TextWidth);
    return label;
}

} // namespace

SplashView::SplashView(SplashActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_starting(new QWidget(this))
    , m_ring(new ProgressRing(Theme().ringLarge, Theme().ringLargeStroke, m_starting))
    , m_startingLabel(new QLabel(QString::fromUtf8(StartingText), m_starting))
    , m_failure(new QWidget(this))
{
    const Theme theme;
    auto *starting = new QVBoxLayout(m_starting);
    starting->setContentsMargins(0, 0, 0, 0);
    starting->addWidget(m_ring, 0, Qt::AlignHCenter);
    starting->addSpacing(16);
    starting->addWidget(m_startingLabel, 0, Qt::AlignHCenter);

    QFont titleFont = ThemeFonts::body(theme.fontTitle);
    titleFont.setWeight(QFont::DemiBold);
    auto *icon = new QLabel(m_failure);
    icon->setPixmap(Icons::icon(Icon::ErrorOutline, theme.danger).pixmap(IconSize, IconSize));
    m_title = wrapped(StyledLabel::create(QString::fromUtf8(FailedTitle), titleFont, theme.text, m_failure));
    m_reason = wrapped(StyledLabel::create(QString(), ThemeFonts::body(theme.fontBody), theme.text, m_failure));
    m_details = wrapped(StyledLabel::create(QString(), ThemeFonts::body(theme.fontCaption), theme.textMuted, m_failure));
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry = new QPushButton(QString::fromUtf8(RetryLabel), m_failure);
    m_retry->setDefault(true);
    m_openLog = new QPushButton(QString::fromUtf8(OpenLogLabel), m_failure);
    m_openLog->setVisible(m_actions.folderOpener != nullptr);
    m_quit = new QPushButton(QString::fromUtf8(QuitLabel), m_failure);
    connect(m_retry, &QPushButton::clicked, this, &SplashView::retryRequested);
    connect(m_openLog, &QPushButton::clicked, this, [this] {
        if (m_actions.folderOpener)
            m_actions.folderOpener->open(m_actions.logFolder);
    });
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
        else
            QCoreApplication::quit();
    });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(theme.spacingSmall);
    buttons->addStretch();
    buttons->addWidget(m_retry);
    buttons->addWidget(m_openLog);
    buttons->addWidget(m_quit);
    buttons->addStretch();
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(theme.spacingMedium);
    failure->addWidget(icon, 0, Qt::AlignHCenter);
    failure->addWidget(m_title, 0, Qt::AlignHCenter);
    failure->addWidget(m_reason, 0, Qt::AlignHCenter);
    failure->addWidget(m_details, 0, Qt::AlignHCenter);
    failure->addSpacing(theme.spacingSmall);
    failure->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_starting, 0, Qt::AlignHCenter);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    layout->addStretch();
    showStarting();
}

void SplashView::showStarting()
{
    m_failure->hide();
    m_starting->show();
}

void SplashView::showFailure(const QString &failure)
{
    m_reason->setText(StartupFailureReason::sentence(failure));
    m_details->setText(failure);
    // Hidden, the ring stops turning.
    m_starting->hide();
    m_failure->show();
    m_retry->setFocus();
}

bool SplashView::isShowingFailure() const
{
    return !m_failure->isHidden();
}
