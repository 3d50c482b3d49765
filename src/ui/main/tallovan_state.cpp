#include "tallovan_state.h"

#include "reports/expense_receipts.h"

#include "books/book_totals.h"
#include "books/date_picking.h"
#include "core/amounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/file_writing.h"
#include "core/formatting.h"
#include "core/heap.h"
#include "core/storage_error.h"
#include "core/waits.h"
#include "services/auth_controller.h"
#include "services/backup_service.h"
#include "services/csv_exchange.h"
#include "services/daily_book_store.h"
#include "services/early_book_load.h"
#include "services/folder_swap.h"
#include "services/monthly_budget.h"
#include "services/preferences.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString LastSummaryDateKey = QStringLiteral("lastSummaryDate");
const QString TutorialKey = QStringLiteral("hasShownCreditDebitTutorial_v14");

std::function<void(int)> &exitHook()
{
    static std::function<void(int)> hook = [](int status) { QCoreApplication::exit(status); };
    return hook;
}

QVariantList optionList(const QList<PeriodOption> &options)
{
    QVariantList out;
    out.reserve(options.size());
    for (const auto &o : options)
        out << QVariantMap{{QStringLiteral("label"), o.label}, {QStringLiteral("value"), double(o.value)}};
    return out;
}

} // namespace

void TallovanState::setExitHook(std::function<void(int)> hook)
{
    exitHook() = hook ? std::move(hook) : [](int status) { QCoreApplication::exit(status); };
}

TallovanState::TallovanState(QObject *parent)
    : ScreenState(parent)
    , m_store(std::make_shared<DailyBookStore>())
    , m_itemModels(new DayItemModels(m_book, this))
    , m_insights(new BookInsights(this))
{
    for (auto &cards : m_cards)
        cards = new DateCardModel(m_book, *m_itemModels, this);
    // Every change of a date's rows, on a card or on the edit page, redraws that date's cards.
    connect(m_itemModels, &DayItemModels::itemsChanged, this, &TallovanState::dateChanged);
    connect(BackupService::activity(), &BackupActivity::busyChanged, this, &TallovanState::backupBusyChanged);
    // The reason a load gives for refusing changes follows the account's session.
    if (AuthController *accounts = AuthController::instance())
        connect(accounts, &AuthController::sessionStateChanged, this, [this] {
            if (m_changes.loading())
                emit canChangeChanged();
        });
    m_today = Clock::instance().now().date();
    m_dayTimer = new QTimer(this);
    m_dayTimer->setSingleShot(true);
    connect(m_dayTimer, &QTimer::timeout, this, &TallovanState::checkDayChange);
    armDayTimer();
    updateViews();
    // A signal that ends the run saves the book first: the edit page's changes wait for it.
    m_exitParticipant
        = std::make_unique<OrderlyExit::Participant>([this] { _saveData(); }, [this] { return m_savesRunning > 0; });
}

void TallovanState::armDayTimer()
{
    const QDateTime now = Clock::instance().now();
    // A second past midnight: a timer may end a little early, and the check must see the new day.
    const qint64 ms = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 1)));
    m_dayTimer->start(int(std::clamp<qint64>(ms, 1000, 24LL * 3600 * 1000)));
}

void TallovanState::checkDayChange()
{
    const QDateTime now = Clock::instance().now();
    armDayTimer();
    if (now.date() == m_today)
        return;
    m_today = now.date();
    m_book._defaultEntryDate = DatePicking::keyOf(m_today);
    if (m_weekFollowsToday)
        m_book._selectedWeek = now.addDays(1 - now.date().dayOfWeek());
    if (m_monthFollowsToday)
        m_book._selectedMonth = now;
    updateViews();
    for (auto *cards : m_cards)
        cards->refreshLabels();
    emit dayChanged();
    if (m_remindersArmed)
        _rearmRemindersForNewDay();
}

QCoro::Task<void> TallovanState::_rearmRemindersForNewDay()
{
    // Each reminder is one notification at its next moment: without this a window left open
    // would show no morning reminder after the first, and the evening one would tell of the day
    // before.
    const DayMap book = m_book._dailyItems;
    try {
        co_await ReminderHooks::callScheduleMorningReminder();
        co_await ReminderHooks::callRescheduleEveningNotificationWithTotal(book);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error setting up reminders: ") + QString::fromUtf8(e.what()));
    }
}

TallovanState::~TallovanState()
{
    // Closing the screen saves the book once more; the save owns what it needs.
    DailyBookStore::save(m_store, m_book._dailyItems);
}

void TallovanState::componentComplete()
{
    initState();
}

void TallovanState::initState()
{
    if (m_started)
        return;
    m_started = true;
    Console::line(QStringLiteral("Initializing Tallovan State"));
    // A book read beside the window is taken at once: taking it costs the screen no frame.
    if (EarlyBookLoad::pending()) {
        QTimer::singleShot(0, this, [this] { startLoad(); });
        return;
    }
    // The window shows its progress indicator before the book is read: the load starts once the
    // screen's first frame is on the screen, so the window appears as quickly for any book size.
    QTimer::singleShot(0, this, [this] { whenFirstFrameShown([this] { startLoad(); }); });
}

void TallovanState::whenFirstFrameShown(std::function<void()> next)
{
    QQuickWindow *window = nullptr;
    for (QObject *o = parent(); o && !window; o = o->parent())
        if (auto *item = qobject_cast<QQuickItem *>(o))
            window = item->window();
    if (!window || !window->isVisible()) {
        next();
        return;
    }
    // Once, whichever comes first: the first frame, or a window that is never exposed (minimised,
    // on another desktop) loading anyway after a short while.
    auto once = std::make_shared<std::function<void()>>(std::move(next));
    auto frames = std::make_shared<QMetaObject::Connection>();
    auto run = [once, frames] {
        QObject::disconnect(*frames);
        if (*once)
            std::exchange(*once, {})();
    };
    *frames = connect(window, &QQuickWindow::frameSwapped, this, run, Qt::QueuedConnection);
    QTimer::singleShot(1000, this, run);
}

void TallovanState::startLoad()
{
    QPointer<TallovanState> self(this);
    // The start's drop-downs (a thirty-year book offers some 1,600 weeks) are made once the loading
    // wait has begun: neither is shown before the tabs.
    m_optionsAfterWait = true;
    [](QPointer<TallovanState> self) -> QCoro::Task<void> {
        co_await self->_loadSavedData();
        if (!self)
            co_return;
        Console::line(QStringLiteral("Initial data load complete. Current items: ")
                      + self->m_book._dailyItems.summaryText());
        // The day's backup waits until the book is on the screen and the window is idle: it must
        // not slow the start down, nor take the processor from the user.
        [](QPointer<TallovanState> self) -> QCoro::Task<void> {
            co_await self->_loadData();
            try {
                co_await BackupService::dailyBackupWhenIdle();
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("The daily backup failed: ") + QString::fromUtf8(e.what()));
            }
        }(self);
        self->updateOptions();
        self->m_firstLoadSettled = true;
        emit self->firstLoadSettledChanged();
        if (!self)
            co_return;
        self->_getAppVersion();
        self->_showTodaySummaryIfNeeded();
        // The event loop's next turn comes after the first frame of the loaded screen is queued.
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->_afterFirstFrame();
        });
    }(self);
}

QCoro::Task<void> TallovanState::_afterFirstFrame()
{
    QPointer<TallovanState> self(this);
    try {
        co_await ReminderHooks::callRequestPermissions();
        if (!self)
            co_return;
        co_await QCoro::sleepFor(Waits::of(1s));
        if (!self)
            co_return;
        // The load's readers and the tabs' making are done: what they freed goes back.
        Heap::releaseFreedSoon();
        co_await _checkFirstTimeTutorial();
        if (!self)
            co_return;
        const bool enabled = co_await ReminderHooks::callAreNotificationsEnabled();
        if (!self)
            co_return;
        if (enabled) {
            co_await ReminderHooks::callScheduleMorningReminder();
            co_await ReminderHooks::callScheduleEveningSummary();
            if (self)
                m_remindersArmed = true;
        } else {
            emit messageRequested(QStringLiteral("Notifications are disabled. You can enable them in Settings."), 3000,
                                  true);
        }
    } catch (const std::exception &e) {
        // Nobody awaits this sequence: say what failed rather than lose it.
        Console::line(QStringLiteral("Error setting up reminders: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        emit startUpFinished();
}

QCoro::Task<void> TallovanState::_loadSavedData()
{
    QPointer<TallovanState> self(this);
    const bool first = m_firstLoad;
    m_firstLoad = false;
    loadStarted();
    // Until a kept session is restored (or the user chose to work offline) the store in use is
    // not known: the local one now could be the wrong one.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    // At start the book may have been read already, beside the window.
    std::optional<EarlyBookLoad::Taken> early;
    if (first)
        early = co_await EarlyBookLoad::take();
    if (!self)
        co_return;
    DailyBookStore::LoadResult result;
    if (early) {
        m_store = std::move(early->store);
        result = std::move(early->result);
    } else {
        result = co_await DailyBookStore::load(m_store);
    }
    if (!self)
        co_return;
    loadEnded(result);
    m_book._dailyItems = std::move(result.book);
    m_insights->rebuild(m_book._dailyItems);
    m_store->noteStructureChange();
    m_itemModels->rebind();
    // Dates shown before and after the load keep their cards, with what was loaded for them.
    for (auto *cards : m_cards)
        for (const QString &key : cards->keys())
            cards->refreshDate(key);
    updateViews(std::exchange(m_optionsAfterWait, false) ? Options::Later : Options::Now);
    // A cloud that could not be read is told at every load: the book shown is not the user's.
    // Warnings stay until dismissed: the notices after them wait their turn.
    if (result.failure == RecordStore::LoadOutcome::Failure::Unreachable)
        emit cloudLoadFailed(result.notice());
    else if (const QString notice = result.notice();
             (first || !result.places(RecordStore::KeptRecord::Why::NotACloudRecord).isEmpty()) && !notice.isEmpty())
        emit messageRequested(notice, -1, false);
    tellUncountedPrices();
    if (const QString reason = WindowsFileStorage::readOnlyReason(); first && !reason.isEmpty())
        emit messageRequested(QStringLiteral("Changes in this window are not saved: ") + reason, -1, false);
    // What the start found of work cut short (a restore finished or undone, an import).
    if (first)
        for (const QString &notice : FolderSwap::takeStartNotices())
            emit messageRequested(notice, -1, false);
}

void TallovanState::tellUncountedPrices()
{
    const QString text = BookTotals::uncountedNotice(m_book._dailyItems);
    if (text.isEmpty() || text == m_toldUncounted)
        return;
    m_toldUncounted = text;
    emit messageRequested(text, -1, false);
}

void TallovanState::loadStarted()
{
    m_changes.loadStarted();
    emit canChangeChanged();
}

void TallovanState::loadEnded(const RecordStore::LoadOutcome &outcome)
{
    m_changes.loadEnded(outcome);
    emit canChangeChanged();
}

QString TallovanState::changeRefusal() const
{
    const AuthController *accounts = AuthController::instance();
    return m_changes.refusal(!accounts || accounts->sessionSettled());
}

bool TallovanState::backupBusy() const
{
    return BackupService::activity()->busy();
}

void TallovanState::reload()
{
    _loadSavedData();
}

QCoro::Task<void> TallovanState::_saveData()
{
    QPointer<TallovanState> self(this);
    // Counted while it runs, for an end on a signal, which waits for it.
    struct Running {
        QPointer<TallovanState> screen;
        ~Running()
        {
            if (screen)
                --screen->m_savesRunning;
        }
    };
    ++m_savesRunning;
    const Running running{self};
    // By value: the save outlives the screen when the screen closes meanwhile.
    const SaveResult result = co_await DailyBookStore::save(m_store, m_book._dailyItems);
    if (!self)
        co_return;
    tellSaveResult(result);
    if (result.complete && result.failedKeys != m_unsavedDates) {
        m_unsavedDates = result.failedKeys;
        emit unsavedChanged();
    }
}

QString TallovanState::unsavedText() const
{
    const qsizetype n = m_unsavedDates.size();
    return n == 1 ? QStringLiteral("1 change could not be saved")
                  : QStringLiteral("%1 changes could not be saved").arg(n);
}

QString TallovanState::saveUnsavedCopy(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    DayMap unsaved;
    for (const QString &key : std::as_const(m_unsavedDates))
        if (const SharedDailyItems items = m_book._dailyItems.value(key))
            unsaved.insert(key, items);
    try {
        writeWholeFile(path, CsvExchange::dailyCsv(unsaved));
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Could not save a copy of the unsaved changes: ") + e.message());
        return e.message();
    }
    Console::line(QStringLiteral("Saved a copy of the unsaved changes to ") + QDir::toNativeSeparators(path));
    return {};
}

QCoro::Task<void> TallovanState::_deleteAllItems(QString date)
{
    QPointer<TallovanState> self(this);
    Console::line(QStringLiteral("Deleting all items for date: ") + date);
    m_book._dailyItems.remove(date);
    m_insights->dateChanged(date, nullptr);
    m_itemModels->drop(date);
    m_store->noteStructureChange();
    updateViews();
    // Not awaited; its failure is reported by the data service.
    [](std::shared_ptr<DailyBookStore> store, QString date) -> QCoro::Task<void> {
        try {
            co_await DailyBookStore::deleteDate(store, date);
        } catch (...) {
        }
    }(m_store, date);
    co_await _saveData();
    if (!self)
        co_return;
    Console::line(QStringLiteral("Current data after deleting all items: ") + m_book._dailyItems.summaryText());
}

QCoro::Task<void> TallovanState::_loadData()
{
    QPointer<TallovanState> self(this);
    co_await Waits::exactly(Waits::of(1s));
    if (!self || !_isLoading)
        co_return;
    _isLoading = false;
    emit isLoadingChanged();
    reportFirstFrameWithBook();
}

void TallovanState::reportFirstFrameWithBook()
{
    // For timing the start from outside; off unless asked for, and harmless when on.
    if (!qEnvironmentVariableIsSet("TALLOVAN_REPORT_FIRST_FRAME"))
        return;
    QQuickWindow *window = nullptr;
    for (QObject *o = parent(); o && !window; o = o->parent())
        if (auto *item = qobject_cast<QQuickItem *>(o))
            window = item->window();
    if (!window)
        return;
    // A frame already being drawn when the tabs appeared does not show them: the first frame
    // synchronised after this point does.
    auto synced = std::make_shared<std::atomic_bool>(false);
    auto connections = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    (*connections)[0] = connect(
        window, &QQuickWindow::afterSynchronizing, this, [synced] { synced->store(true); }, Qt::DirectConnection);
    (*connections)[1] = connect(
        window, &QQuickWindow::frameSwapped, this,
        [synced, connections] {
            if (!synced->load())
                return;
            for (const auto &c : *connections)
                QObject::disconnect(c);
            Console::line(QStringLiteral("First frame with the book drawn"));
        },
        Qt::QueuedConnection);
}

void TallovanState::_getAppVersion()
{
    _appVersion = QCoreApplication::applicationVersion();
    if (_appVersion.isEmpty())
        _appVersion = QStringLiteral(TALLOVAN_VERSION);
    emit appVersionChanged();
}

QCoro::Task<void> TallovanState::_showTodaySummaryIfNeeded()
{
    QPointer<TallovanState> self(this);
    // Taken before the wait: the day's message is used up even when the screen is gone by then.
    const QString today = DatePicking::todayKey();
    const auto todays = m_book._dailyItems.value(today);
    const bool hasItems = todays && !todays->empty();
    const QString amount = hasItems ? m_book.todaysSpendingText() : QString();
    try {
        const auto last = co_await Preferences::getString(LastSummaryDateKey);
        if (last.value_or(QString()) == today || !hasItems)
            co_return;
        if (self)
            emit self->messageRequested(QStringLiteral("💰 Today you spent ") + amount
                                            + QStringLiteral(" in total. Great job tracking your expenses!"),
                                        3000, true);
        co_await Preferences::setString(LastSummaryDateKey, today);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error showing today summary: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> TallovanState::_checkFirstTimeTutorial()
{
    QPointer<TallovanState> self(this);
    try {
        const auto shown = co_await Preferences::getBool(TutorialKey);
        if (!self || shown.value_or(false))
            co_return;
        co_await QCoro::sleepFor(Waits::of(1500ms));
        if (!self)
            co_return;
        // Stored by showcaseStarted(): the screen may still be covered by the introduction, and a
        // user who quits then has not seen the bubble.
        emit showcaseRequested();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error starting the tutorial: ") + QString::fromUtf8(e.what()));
    }
}

void TallovanState::showcaseStarted()
{
    []() -> QCoro::Task<void> {
        try {
            co_await Preferences::setBool(TutorialKey, true);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error starting the tutorial: ") + QString::fromUtf8(e.what()));
        }
    }();
}

// ---- what the screen shows ----

void TallovanState::updateViews(Options options)
{
    for (int tab = 0; tab < 3; ++tab)
        m_cards[tab]->apply(m_book.tabView(tab));
    if (options == Options::Now)
        updateOptions();
    updateTotals();
}

void TallovanState::updateOptions()
{
    const QList<PeriodOption> weeks = m_book._getWeekOptions();
    const QList<PeriodOption> months = m_book._getMonthOptions();
    QVariantList weekOptions = optionList(weeks);
    QVariantList monthOptions = optionList(months);
    const bool optionsMoved = weekOptions != m_weekOptions || monthOptions != m_monthOptions;
    m_weekOptions = std::move(weekOptions);
    m_monthOptions = std::move(monthOptions);
    m_monthOptionIndex = -1;
    if (m_book._selectedMonth) {
        const qint64 ms = m_book._selectedMonth->toMSecsSinceEpoch();
        for (qsizetype i = 0; i < months.size(); ++i)
            if (months[i].value == ms)
                m_monthOptionIndex = int(i);
    }
    if (optionsMoved)
        emit optionsChanged();
}

void TallovanState::dateChanged(const QString &key)
{
    m_insights->dateChanged(key, m_book._dailyItems.value(key).get());
    for (auto *cards : m_cards)
        cards->refreshDate(key);
    updateTotals();
}

namespace {

// Puts a period's choice into its drop-down's list (newest first) unless it is there; returns
// whether it was added.
bool insertOption(QVariantList &options, const PeriodOption &option)
{
    const auto value = double(option.value);
    const auto at = std::lower_bound(options.begin(), options.end(), value, [](const QVariant &o, double v) {
        return o.toMap().value(QStringLiteral("value")).toDouble() > v;
    });
    if (at != options.end() && at->toMap().value(QStringLiteral("value")).toDouble() == value)
        return false;
    options.insert(at, QVariantMap{{QStringLiteral("label"), option.label}, {QStringLiteral("value"), value}});
    return true;
}

} // namespace

// Only what the new date touches changes: one row in each tab that shows it (found by bisection
// in the shown order) and its week's and month's choices, so a large book's tabs are not worked
// out again. A weekly tab that follows the newest week, and moved with this date, is the one
// exception: its few rows are worked out afresh.
void TallovanState::dateAdded(const QString &key, const QDateTime &latestWeekBefore)
{
    m_insights->dateChanged(key, m_book._dailyItems.value(key).get());
    const QDate date = m_book._dailyItems.dateOf(key);
    const QString searched = selectedDateKey();
    const bool weekMoved = !m_book._selectedWeek && m_book._getLatestWeekWithData() != latestWeekBefore;
    for (int tab = 0; tab < 3; ++tab) {
        if (tab == DailyBook::WeeklyTab && weekMoved)
            m_cards[tab]->apply(m_book.tabView(tab));
        else if (m_book.periodHolds(tab, date))
            m_cards[tab]->insertDate(key, searched.isEmpty() || searched == key);
    }
    if (date.isValid()) {
        const bool newWeek = insertOption(m_weekOptions, DailyBook::weekOptionOf(date));
        const bool newMonth = insertOption(m_monthOptions, DailyBook::monthOptionOf(date));
        if (newMonth && m_book._selectedMonth) {
            const auto selected = double(m_book._selectedMonth->toMSecsSinceEpoch());
            m_monthOptionIndex = -1;
            for (qsizetype i = 0; i < m_monthOptions.size(); ++i)
                if (m_monthOptions[i].toMap().value(QStringLiteral("value")).toDouble() == selected)
                    m_monthOptionIndex = int(i);
        }
        if (newWeek || newMonth)
            emit optionsChanged();
    }
    updateTotals();
}

void TallovanState::updateTotals()
{
    m_grandTotal = m_book.viewTotalText();
    if (m_monthlyBudget > 0) {
        // One more pass over the book's dates, only while a budget is set.
        const auto spent = double(m_book.monthTotal());
        m_budgetText = QStringLiteral("Spent %1 · %2")
                           .arg(Formatting::decimal(spent, u"#,##0"), MonthlyBudget::shareText(spent, m_monthlyBudget));
        m_budgetFill = std::clamp(spent / double(m_monthlyBudget), 0.0, 1.0);
        m_overBudget = spent > double(m_monthlyBudget);
    } else {
        m_budgetText.clear();
        m_budgetFill = 0;
        m_overBudget = false;
    }
    emit changed();
}

void TallovanState::setMonthlyBudget(double budget)
{
    const qint64 whole = budget > 0 && Amounts::countable(budget) ? qint64(budget) : 0;
    if (whole == m_monthlyBudget)
        return;
    m_monthlyBudget = whole;
    updateTotals();
}

DateCardModel *TallovanState::cards(int tab) const
{
    return tab >= 0 && tab < 3 ? m_cards[tab] : nullptr;
}

DailyItemsModel *TallovanState::itemsOf(const QString &dateKey)
{
    return m_itemModels->forDate(dateKey);
}

void TallovanState::setSelectedTabIndex(int index)
{
    if (index == m_book._selectedTabIndex || index < 0 || index > 2)
        return;
    m_book._selectedTabIndex = index;
    updateTotals(); // the tabs show the same dates; only the view's total follows the tab
}

QString TallovanState::selectedDateKey() const
{
    return m_book._selectedDate ? DatePicking::keyOf(*m_book._selectedDate) : QString();
}

bool TallovanState::showViewAll() const
{
    switch (m_book._selectedTabIndex) {
    case DailyBook::AllTab:
        return m_book._selectedDate.has_value();
    case DailyBook::WeeklyTab:
        return m_book._selectedWeek.has_value();
    default:
        return m_book._selectedMonth.has_value();
    }
}

void TallovanState::selectWeek(double msSinceEpoch)
{
    m_weekFollowsToday = false;
    m_book._selectedWeek = QDateTime::fromMSecsSinceEpoch(qint64(msSinceEpoch));
    updateViews();
}

void TallovanState::selectMonth(double msSinceEpoch)
{
    m_monthFollowsToday = false;
    m_book._selectedMonth = QDateTime::fromMSecsSinceEpoch(qint64(msSinceEpoch));
    updateViews();
}

void TallovanState::viewAll()
{
    m_weekFollowsToday = true;
    m_monthFollowsToday = true;
    m_book.viewAll();
    updateViews();
}

void TallovanState::selectDate(const QString &dateKey)
{
    const auto date = Formatting::parseDate(dateKey);
    if (!date || m_book._selectedDate == date)
        return;
    m_book._selectedDate = *date;
    updateViews();
}

// ---- entering and changing ----

QVariantMap TallovanState::submitEntry(const QString &name, const QString &price, const QString &dateKey,
                                       const QString &time)
{
    const auto parsed = Records::parseWholeNumber(price);
    const QString nameError = name.isEmpty() ? QStringLiteral("Enter name") : Records::nameTooLong(name);
    const QString priceError = !parsed ? QStringLiteral("Enter price") : Amounts::tooLarge(double(*parsed));
    // Refused, not taken and dropped: the dialog keeps what was typed. A date whose stored
    // record could not be read takes no change either: a save would write over it.
    QString refusal = changeRefusal();
    if (refusal.isEmpty())
        refusal = m_store->changeRefusal(dateKey);
    const bool accepted
        = refusal.isEmpty() && nameError.isEmpty() && priceError.isEmpty() && Formatting::parseDate(dateKey);
    if (accepted) {
        const Records::DailyItem item{name, *parsed, time};
        if (auto *items = m_itemModels->existing(dateKey)) {
            items->prepend(item); // its card hears of the change through the model
        } else if (m_book._dailyItems.contains(dateKey)) {
            m_book.addItem(dateKey, item);
            dateChanged(dateKey);
        } else {
            m_store->noteStructureChange();
            const QDateTime latestWeek = m_book._getLatestWeekWithData();
            m_book.addItem(dateKey, item);
            dateAdded(dateKey, latestWeek);
        }
        _saveAfterAdd();
    }
    return {{QStringLiteral("nameError"), nameError},
            {QStringLiteral("priceError"), priceError},
            {QStringLiteral("refusal"), refusal},
            {QStringLiteral("accepted"), accepted}};
}

QCoro::Task<void> TallovanState::_saveAfterAdd()
{
    QPointer<TallovanState> self(this);
    co_await _saveData();
    if (self)
        emit entrySaved();
}

QString TallovanState::currentTimeText() const
{
    return Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);
}

void TallovanState::deleteAllItems(const QString &dateKey)
{
    if (canChange())
        _deleteAllItems(dateKey);
}

void TallovanState::editPageClosed()
{
    _saveData();
}

// ---- receipts ----

// Each receipt is made from the book as it is when the loader closes.
void TallovanState::startDailyReceipt(const QString &dateKey)
{
    _showLoaderAndRun([this, dateKey] { return presentReport(Reports::generateDailyReceipt(m_book, dateKey)); });
}

void TallovanState::startWeeklyReceipt()
{
    _showLoaderAndRun([this] { return presentReport(Reports::generateWeeklyReceipt(m_book)); });
}

void TallovanState::startMonthlyReceipt()
{
    _showLoaderAndRun([this] { return presentReport(Reports::generateMonthlyReceipt(m_book)); });
}

void TallovanState::handleBackAction()
{
    exitHook()(0);
}
