/*
 * Times the splash screen and runs the introduction that may follow it. The splash waits, reads
 * one stored flag and emits finished with that flag inverted; leaving the introduction writes the
 * flag under the same key, so a later splash goes straight to the main screen. Both coroutines are
 * started without being awaited, so they report through signals and the console. The page texts
 * form one fixed list that serves the model and bounds the current page.
 */
#include "ui/shell/onboarding_state.h"

#include "core/console.h"
#include "core/platform.h"
#include "core/waits.h"
#include "services/preferences.h"

#include <QPointer>

#include <chrono>

namespace {
const QString SeenOnboardingKey = QStringLiteral("seenOnboarding");
}

SplashScreenState::SplashScreenState(QObject *parent)
    : QObject(parent)
{ }

void SplashScreenState::start()
{
    if (m_started)
        return;
    // Set before the coroutine starts, so a second call cannot begin another wait and emit
    // finished twice.
    m_started = true;
    _run();
}

void SplashScreenState::setDurationMs(int ms)
{
    if (ms == m_durationMs)
        return;
    // The wait reads this value once as it begins, so a change after start() does not alter the
    // running wait.
    m_durationMs = ms;
    emit durationMsChanged();
}

QCoro::Task<void> SplashScreenState::_run()
{
    // Taken before the first suspension: the object may be destroyed while the coroutine waits,
    // and this would then dangle.
    QPointer<SplashScreenState> self(this);
    co_await Waits::exactly(std::chrono::milliseconds(m_durationMs));
    // A splash screen closed before its time does nothing more.
    if (!self)
        co_return;
    // True covers the failed read, which then emits finished(false). A read that works but finds
    // no value gives false, and so finished(true).
    bool seen = true;
    try {
        seen = (co_await Preferences::getBool(SeenOnboardingKey)).value_or(false);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Could not read the preferences, going on to the main screen: ")
                      + QString::fromUtf8(e.what()));
    }
    // Checked again because reading the store is a second suspension.
    if (self)
        emit self->finished(!seen);
}

OnboardingPagesModel::OnboardingPagesModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

const QList<OnboardingData> &OnboardingPagesModel::pages()
{
    static const QList<OnboardingData> list{
        {QStringLiteral("Daily Expense Tracking"),
         QStringLiteral(
             "Easily track your daily income and expenses. Stay organized and never lose track of your money."),
         QStringLiteral("wallet"), QStringLiteral("qrc:/assets/onboarding_expense.png")},
        {QStringLiteral("PDF Receipt Generation"),
         QStringLiteral(
             "Generate professional PDF receipts for your entries. Save them, share them, or print them instantly."),
         QStringLiteral("pdf"), QStringLiteral("qrc:/assets/onboarding_pdf.png")},
        {QStringLiteral("Advanced Sheet Manager"),
         QStringLiteral(
             "Create multiple sheets to manage different projects or businesses. Separate your work efficiently."),
         QStringLiteral("folders"), QStringLiteral("qrc:/assets/onboarding_sheets.png")},
        {QStringLiteral("Cloud Security"),
         QStringLiteral("Sync your data to the cloud. Never worry about losing data if you switch or lose your phone."),
         QStringLiteral("cloud_done"), QStringLiteral("qrc:/assets/onboarding_cloud.png")},
    };
    return list;
}

int OnboardingPagesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(pages().size());
}

QVariant OnboardingPagesModel::data(const QModelIndex &index, int role) const
{
    // Turns away foreign, nested and out-of-range indexes, so at() below gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OnboardingData &page = pages().at(index.row());
    switch (role) {
    case TitleRole:
        return page.title;
    case DescriptionRole:
        return page.description;
    case IconRole:
        return page.icon;
    case ImageRole:
        return page.image;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnboardingPagesModel::roleNames() const
{
    return {{TitleRole, "title"}, {DescriptionRole, "description"}, {IconRole, "icon"}, {ImageRole, "image"}};
}

OnboardingPageState::OnboardingPageState(QObject *parent)
    : QObject(parent)
    , m_pages(new OnboardingPagesModel(this))
{ }

int OnboardingPageState::pageCount() const
{
    return m_pages->rowCount();
}

void OnboardingPageState::setCurrentPage(int page)
{
    // With four pages, 7 becomes 3 and -1 becomes 0, so stepping past either end changes nothing
    // and emits nothing.
    page = qBound(0, page, pageCount() - 1);
    if (page == _currentPage)
        return;
    _currentPage = page;
    emit currentPageChanged();
}

bool OnboardingPageState::mobile() const
{
    return Platform::isMobile();
}

void OnboardingPageState::completeOnboarding()
{
    // Skip and the tick pressed together (or Escape during the store) leave once.
    if (m_completing)
        return;
    // Stays set even when the store fails, since the page is left in that case too.
    m_completing = true;
    _completeOnboarding();
}

QCoro::Task<void> OnboardingPageState::_completeOnboarding()
{
    QPointer<OnboardingPageState> self(this);
    try {
        co_await Preferences::setBool(SeenOnboardingKey, true);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Could not store that the introduction was seen: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // On mobile this object emits just the request for the note; finished does not follow from
    // here.
    if (mobile())
        emit importantNoteRequested();
    else
        emit finished();
}
