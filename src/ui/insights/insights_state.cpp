/*
 * Works out what is shown for one period, a month or a whole year, from the spending of a daily
 * book and from the cash book. The period lives in m_year, m_month and m_yearly: the methods that
 * move it set these first, then call refresh() and refreshCash(), which compute everything again
 * from them. refresh() fills the bar and item models and ends with changed(); refreshCash() fills
 * the cash table and ends with cashChanged(). The spending comes from the BookInsights given to
 * setBook(), whose bookChanged signal leads to dateChanged(), while the cash transactions are
 * loaded once by a coroutine that componentComplete() starts.
 */
#include "ui/insights/insights_state.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "services/auth_controller.h"
#include "services/cash_book_store.h"
#include "services/cloud/cloud_service.h"
#include "ui/insights/insights_texts.h"

#include <algorithm>
#include <cmath>

namespace {

QString timesText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 time") : QStringLiteral("%1 times").arg(count);
}

// The year and day only make a valid date to format; the month alone shows in the text.
QString monthName(int month)
{
    return Formatting::date(QDate(2000, month, 1), u"MMMM");
}

// "+12 % on November", "-8 % on 2025", "Same as November"; empty without a figure to compare.
QString comparedText(qint64 total, qint64 previous, const QString &previousName)
{
    if (previous <= 0)
        return {};
    // From 3,000 to 3,360 gives 12. The rounding comes before the test for zero, so 1,000 to 1,004
    // (0.4 %) also reads "Same as".
    const auto percent = qint64(std::llround((double(total) - double(previous)) * 100.0 / double(previous)));
    if (percent == 0)
        return QStringLiteral("Same as ") + previousName;
    // Only a rise needs its sign added, as a negative number brings its own minus.
    return QStringLiteral("%1%2 % on %3")
        .arg(percent > 0 ? QStringLiteral("+") : QString())
        .arg(percent)
        .arg(previousName);
}

double fractionOf(qint64 value, qint64 highest)
{
    // A total below zero draws as an empty bar, and a highest of zero is never divided by.
    return highest > 0 ? std::clamp(double(value) / double(highest), 0.0, 1.0) : 0.0;
}

} // namespace

// Each model finds a value by its place in the row, so these role names must keep the order in
// which refresh() and refreshCash() list the values.
InsightsState::InsightsState(QObject *parent)
    : ScreenState(parent)
    , m_dayBars(new InsightsRowsModel({"label", "amount", "amountText", "fraction", "dateKey", "accessibleText"}, this))
    , m_monthBars(
          new InsightsRowsModel({"label", "amount", "amountText", "fraction", "year", "month", "accessibleText"}, this))
    , m_topItems(
          new InsightsRowsModel({"name", "countText", "totalText", "shareText", "fraction", "accessibleText"}, this))
    , m_cashFlow(new InsightsRowsModel({"monthText", "inText", "outText", "balanceText", "accessibleText"}, this))
    , m_search(new BookSearchState(this))
    , m_cashStore(std::make_shared<CashBookStore>())
{
    _isLoading = false;
    const QDate today = Clock::instance().now().date();
    m_year = today.year();
    m_month = today.month();
    m_search->setYear(m_year);
    refresh();
}

InsightsState::~InsightsState() = default;

// Only the first call starts the load. The returned task is dropped, which is fine with QCoro: the
// coroutine starts at once and runs on without it.
void InsightsState::componentComplete()
{
    if (m_started)
        return;
    m_started = true;
    _loadCash();
}

void InsightsState::setBook(BookInsights *book)
{
    if (m_book == book)
        return;
    // Without this a book that was replaced would go on refreshing the screen with its changes.
    disconnect(m_bookConnection);
    m_book = book;
    if (book)
        m_bookConnection = connect(book, &BookInsights::bookChanged, this, &InsightsState::dateChanged);
    m_search->setBook(book);
    emit bookChanged();
    refresh();
}

void InsightsState::setYearly(bool yearly)
{
    if (m_yearly == yearly)
        return;
    m_yearly = yearly;
    refresh();
    refreshCash();
}

QDate InsightsState::periodStart() const
{
    return m_yearly ? QDate(m_year, 1, 1) : QDate(m_year, m_month, 1);
}

QDate InsightsState::periodEnd() const
{
    // Stepping to the next month and a day back finds the month's length: February 2024 goes to 1
    // March and back to the 29th.
    return m_yearly ? QDate(m_year, 12, 31) : periodStart().addMonths(1).addDays(-1);
}

QString InsightsState::periodLabel() const
{
    return m_yearly ? QString::number(m_year) : Formatting::date(periodStart(), Formatting::MonthYearLong);
}

// Back to the book's first period (or this one, for an empty book); forward up to now's.
bool InsightsState::canGoBack() const
{
    QDate first = Clock::instance().now().date();
    if (m_book && m_book->spending().firstDate().isValid())
        first = std::min(first, m_book->spending().firstDate());
    // The period that holds the first date is the last one back: with a first date of 14 March,
    // April can go back but March, starting on the 1st, cannot.
    return periodStart() > first;
}

bool InsightsState::canGoForward() const
{
    return periodEnd() < Clock::instance().now().date();
}

QString InsightsState::emptyText() const
{
    return QStringLiteral("No spending in ") + periodLabel();
}

void InsightsState::back()
{
    if (!canGoBack())
        return;
    // The start is a month's first day, so adding months never has to shorten the day, and January
    // 2025 steps to December 2024 with its year.
    const QDate start = periodStart().addMonths(m_yearly ? -12 : -1);
    m_year = start.year();
    // A year's start is always in January, so the month is kept for the return to the monthly
    // view.
    m_month = m_yearly ? m_month : start.month();
    refresh();
    refreshCash();
}

void InsightsState::forward()
{
    if (!canGoForward())
        return;
    const QDate start = periodStart().addMonths(m_yearly ? 12 : 1);
    m_year = start.year();
    m_month = m_yearly ? m_month : start.month();
    refresh();
    refreshCash();
}

void InsightsState::showMonth(int year, int month)
{
    // The month already shown is left alone only in the monthly view; from the yearly one the same
    // month still has to switch the view.
    if (month < 1 || month > 12 || (!m_yearly && year == m_year && month == m_month))
        return;
    m_yearly = false;
    m_year = year;
    m_month = month;
    refresh();
    refreshCash();
}

// A date outside the months the screen shows (and the period before, to compare with) changes
// nothing on it but how far back one may go.
void InsightsState::dateChanged(const QString &key)
{
    const auto date = key.isEmpty() ? std::nullopt : Formatting::parseDate(key);
    // For June 2025 the twelve month bars reach back furthest, to July 2024; for the year 2025 it
    // is the year before, from January 2024. An empty or unreadable key gives no date and so
    // refreshes everything.
    const QDate from = std::min(periodStart().addMonths(m_yearly ? -12 : -1), periodEnd().addMonths(-11));
    if (date && (*date < QDate(from.year(), from.month(), 1) || *date > periodEnd())) {
        emit changed();
        return;
    }
    refresh();
}

void InsightsState::refresh()
{
    const QDate start = periodStart();
    const QDate end = periodEnd();
    const QDate today = Clock::instance().now().date();
    // An empty book stands in when none is set, so the code below needs no null checks.
    static const SpendingInsights noBook;
    const SpendingInsights &s = m_book ? m_book->spending() : noBook;

    // Day bars: the month's days (none for a year, which the month bars show).
    std::vector<QVariantList> days;
    qint64 total = 0;
    qint64 previous = 0;
    QString previousName;
    if (m_yearly) {
        total = s.yearTotal(m_year);
        previous = s.yearTotal(m_year - 1);
        previousName = QString::number(m_year - 1);
        m_itemCount = 0;
        for (int month = 1; month <= 12; ++month)
            m_itemCount += s.monthItemCount(m_year, month);
    } else {
        const std::vector<qint64> totals = s.dayTotals(m_year, m_month);
        total = s.monthTotal(m_year, m_month);
        const QDate before = start.addMonths(-1);
        previous = s.monthTotal(before.year(), before.month());
        // January is compared with a month of another year, so that name carries its year; the
        // other months need only the name.
        previousName
            = before.year() == m_year ? monthName(before.month()) : Formatting::date(before, Formatting::MonthYearLong);
        m_itemCount = s.monthItemCount(m_year, m_month);
        const qint64 highest = totals.empty() ? 0 : *std::max_element(totals.begin(), totals.end());
        const QString name = monthName(m_month);
        days.reserve(totals.size());
        for (size_t i = 0; i < totals.size(); ++i) {
            const int day = int(i) + 1;
            const QString amount = InsightsTexts::amount(double(totals[i]));
            days.push_back({QString::number(day), double(totals[i]), amount, fractionOf(totals[i], highest),
                            Formatting::date(QDate(m_year, m_month, day), Formatting::DateKey),
                            QStringLiteral("%1 %2: %3").arg(day).arg(name, amount)});
        }
    }
    // The item count decides, not the total, so a month whose items add up to zero keeps its bars.
    // A year passes an empty list, which clears them.
    m_dayBars->apply(m_itemCount > 0 ? std::move(days) : std::vector<QVariantList>());
    m_totalText = InsightsTexts::amount(double(total));
    m_averageText = InsightsTexts::amount(s.averagePerDay(start, end, today));
    m_changeText = comparedText(total, previous, previousName);

    // The twelve months up to the period's last month; the average counts the months the book
    // could have had items in (not those before its first date or after today).
    const QDate last = m_yearly ? QDate(m_year, 12, 1) : start;
    const std::vector<SpendingInsights::MonthTotal> months = s.monthTotals(last.year(), last.month(), 12);
    qint64 highest = 0;
    for (const auto &m : months)
        highest = std::max(highest, m.total);
    std::vector<QVariantList> monthRows;
    monthRows.reserve(months.size());
    for (const auto &m : months) {
        const QDate monthStart(m.year, m.month, 1);
        const QString amount = InsightsTexts::amount(double(m.total));
        monthRows.push_back(
            {Formatting::date(monthStart, u"MMM"), double(m.total), amount, fractionOf(m.total, highest), m.year,
             m.month, QStringLiteral("%1: %2").arg(Formatting::date(monthStart, Formatting::MonthYearLong), amount)});
    }
    m_hasMonthSpending = highest > 0;
    m_monthBars->apply(m_hasMonthSpending ? std::move(monthRows) : std::vector<QVariantList>());
    // `last` is the first of its month: for June 2025 the range is 1 July 2024 to 30 June 2025,
    // the same twelve months as the bars.
    const double average = s.averagePerMonth(last.addMonths(-11), last.addMonths(1).addDays(-1), today);
    m_monthAverageText = QStringLiteral("Average ") + InsightsTexts::amount(average) + QStringLiteral(" a month");
    // Measured against the same highest month as the bars, so that both share one scale: an
    // average of 1,500 under a highest of 3,000 is 0.5.
    m_monthAverageFraction = highest > 0 ? std::clamp(average / double(highest), 0.0, 1.0) : 0.0;

    std::vector<QVariantList> items;
    for (const SpendingInsights::ItemGroup &g : s.topItems(start, end, 10)) {
        const QString totalText = InsightsTexts::amount(double(g.total));
        const QString share = QStringLiteral("%1 %").arg(std::llround(g.share * 100));
        // The fraction here is the item's share itself, not its size against the largest item:
        // 0.256 reads "26 %" and fills about a quarter. The texts go into one arg() call, so a
        // "%1" inside an item's name is not replaced.
        items.push_back({g.name, timesText(g.count), totalText, share, g.share,
                         QStringLiteral("%1: %2, %3, %4").arg(g.name, timesText(g.count), totalText, share)});
    }
    m_topItems->apply(std::move(items));
    // The search keeps to the shown year, in the monthly view too.
    m_search->setYear(m_year);
    emit changed();
}

void InsightsState::setCashTransactions(CashTransactions transactions)
{
    m_cash = std::move(transactions);
    m_cashLoaded = true;
    m_cashError.clear();
    refreshCash();
}

// Without loaded transactions the rows stay empty and the table is cleared; cashChanged() is still
// sent, so a new error text is heard of too.
void InsightsState::refreshCash()
{
    std::vector<QVariantList> rows;
    bool any = false;
    if (m_cashLoaded) {
        for (const CashMonth &m : cashFlowOfYear(m_cash, m_year)) {
            // Only money moved within the year counts; a balance alone does not make the table
            // appear.
            any = any || m.moneyIn != 0 || m.moneyOut != 0;
            const QString name = monthName(m.month);
            const QString in = CashBook::summaryText(m.moneyIn);
            const QString out = CashBook::summaryText(m.moneyOut);
            const QString balance = CashBook::summaryText(m.balance);
            rows.push_back({Formatting::date(QDate(m_year, m.month, 1), u"MMM"), in, out, balance,
                            QStringLiteral("%1: in %2, out %3, balance %4").arg(name, in, out, balance)});
        }
    }
    m_hasCashFlow = any;
    m_cashFlow->apply(any ? std::move(rows) : std::vector<QVariantList>());
    emit cashChanged();
}

// The screen may be destroyed during either wait, so `self` is checked after each one before a
// member is touched.
QCoro::Task<void> InsightsState::_loadCash()
{
    QPointer<InsightsState> self(this);
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    // The local copy shares ownership of the store, which therefore outlives the screen while the
    // load is running.
    std::shared_ptr<CashBookStore> store = m_cashStore;
    const CashBookStore::LoadResult loaded = co_await CashBookStore::load(store);
    if (!self)
        co_return;
    if (loaded.read()) {
        CashBook book(Clock::instance().now());
        book.setEntries(loaded.entries);
        setCashTransactions(std::move(book._transactions));
    } else {
        // The error and the flag are set before refreshCash(), which clears the table by the flag
        // and then signals.
        m_cashError = QStringLiteral("The cash book could not be read: ") + loaded.failureText;
        m_cashLoaded = false;
        refreshCash();
    }
}
