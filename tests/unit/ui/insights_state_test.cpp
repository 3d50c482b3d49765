#include "row_counter.h"
#include "test_support.h"

#include "ui/insights/book_insights.h"
#include "ui/insights/book_search_state.h"
#include "ui/insights/insights_state.h"

#include <QAbstractItemModelTester>

namespace {

QVariant cell(const InsightsRowsModel &model, int row, const char *role)
{
    return model.value(row, role);
}

std::vector<QVariantList> rows(std::initializer_list<int> values)
{
    std::vector<QVariantList> out;
    for (int v : values)
        out.push_back({v});
    return out;
}

class InsightsStateTest : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2025, 3, 7), QTime(14, 5))};
    ScopedClock pinned{clock};

    DayMap book;
    BookInsights insights;

    void put(const QString &key, std::vector<Records::DailyItem> items)
    {
        book.insert(key, std::make_shared<DailyItemList>(std::move(items)));
    }
    void change(const QString &key, std::vector<Records::DailyItem> items)
    {
        put(key, std::move(items));
        insights.dateChanged(key, book.value(key).get());
    }
};

Records::DailyItem item(const QString &name, qint64 price)
{
    return {name, price, QStringLiteral("08:00 AM")};
}

} // namespace

// A new list reaches the view as the rows that differ: changed rows in place, rows added or
// removed only for a difference in length, never a reset.
TEST(InsightsRowsModel, AppliesOnlyTheRowsThatDiffer)
{
    struct Case {
        const char *name;
        std::vector<QVariantList> before, after;
        int inserted, removed, changed;
    };
    const Case cases[] = {
        {"one changed", rows({1, 2, 3}), rows({1, 5, 3}), 0, 0, 1},
        {"same", rows({1, 2, 3}), rows({1, 2, 3}), 0, 0, 0},
        {"grown at the end", rows({1, 2}), rows({1, 2, 3, 4}), 2, 0, 0},
        {"shrunk in the middle", rows({1, 2, 3, 4}), rows({1, 4}), 0, 2, 0},
        {"first load", {}, rows({1, 2}), 2, 0, 0},
        {"emptied", rows({1, 2}), {}, 0, 2, 0},
        {"longer and changed", rows({1, 2, 3}), rows({9, 2, 3, 3}), 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InsightsRowsModel model({"v"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply(c.before);
        RowCounter counted(&model);
        model.apply(c.after);
        EXPECT_EQ(counted.inserted, c.inserted);
        EXPECT_EQ(counted.removed, c.removed);
        EXPECT_EQ(counted.changed, c.changed);
        EXPECT_EQ(counted.resets, 0);
        EXPECT_EQ(model.rows(), c.after);
    }
}

// The screen follows a changed date: the one day bar it touches changes, the top items follow,
// and the period's texts are worked out again.
TEST_F(InsightsStateTest, AChangedDateRedrawsItsBarAlone)
{
    put(QStringLiteral("2025-02-10"), {item(QStringLiteral("Milk"), 500)});
    put(QStringLiteral("2025-03-03"), {item(QStringLiteral("Milk"), 60), item(QStringLiteral(" milk."), 40)});
    put(QStringLiteral("2025-03-05"), {item(QStringLiteral("Bread"), 250)});
    insights.rebuild(book);
    InsightsState state;
    state.setBook(&insights);
    InsightsRowsModel &days = *state.dayBars();
    ASSERT_EQ(days.rowCount(), 31);
    EXPECT_EQ(cell(days, 2, "accessibleText"), QStringLiteral("3 March: 100"));
    EXPECT_EQ(cell(days, 4, "fraction").toDouble(), 1.0);
    EXPECT_EQ(state.totalText(), QStringLiteral("350"));
    EXPECT_EQ(state.averageText(), QStringLiteral("50")); // 350 over the 7 days so far
    EXPECT_EQ(state.changeText(), QStringLiteral("-30 % on February"));
    EXPECT_EQ(cell(*state.topItems(), 0, "name"), QStringLiteral("Bread"));

    RowCounter dayRows(&days);
    RowCounter topRows(state.topItems());
    change(QStringLiteral("2025-03-03"),
           {item(QStringLiteral("Milk"), 300), item(QStringLiteral("Milk"), 60), item(QStringLiteral(" milk."), 40)});
    EXPECT_EQ(cell(days, 2, "accessibleText"), QStringLiteral("3 March: 400"));
    // Day 3 is now the highest: its bar and day 5's (no longer the highest) change, no other.
    EXPECT_EQ(dayRows.changed, 2);
    EXPECT_EQ(dayRows.inserted + dayRows.removed + dayRows.resets, 0);
    EXPECT_EQ(cell(*state.topItems(), 0, "name"), QStringLiteral("Milk"));
    EXPECT_EQ(cell(*state.topItems(), 0, "countText"), QStringLiteral("3 times"));
    EXPECT_EQ(topRows.resets, 0);
    EXPECT_EQ(state.changeText(), QStringLiteral("+30 % on February"));

    // A date of another year leaves the bars alone.
    RowCounter untouched(&days);
    change(QStringLiteral("2023-06-01"), {item(QStringLiteral("Tea"), 10)});
    EXPECT_EQ(untouched.changed + untouched.inserted + untouched.removed + untouched.resets, 0);
    EXPECT_TRUE(state.canGoBack());
}

// Periods: a year shows no day bars but its twelve months; an empty month has no bars at all;
// one cannot go past now.
TEST_F(InsightsStateTest, PeriodsAndTheEmptyMonth)
{
    put(QStringLiteral("2024-12-31"), {item(QStringLiteral("Cake"), 1200)});
    put(QStringLiteral("2025-03-05"), {item(QStringLiteral("Bread"), 250)});
    insights.rebuild(book);
    InsightsState state;
    state.setBook(&insights);
    EXPECT_FALSE(state.canGoForward());
    state.back(); // February 2025: nothing
    EXPECT_EQ(state.periodLabel(), QStringLiteral("February 2025"));
    EXPECT_FALSE(state.hasSpending());
    EXPECT_EQ(state.dayBars()->rowCount(), 0);
    EXPECT_EQ(state.emptyText(), QStringLiteral("No spending in February 2025"));
    EXPECT_EQ(state.changeText(), QString()); // January spent nothing to compare with
    EXPECT_EQ(state.monthBars()->rowCount(), 12);

    state.setYearly(true);
    EXPECT_EQ(state.periodLabel(), QStringLiteral("2025"));
    EXPECT_EQ(state.dayBars()->rowCount(), 0);
    EXPECT_EQ(state.totalText(), QStringLiteral("250"));
    EXPECT_EQ(state.changeText(), QStringLiteral("-79 % on 2024"));
    EXPECT_EQ(cell(*state.monthBars(), 2, "accessibleText"), QStringLiteral("March 2025: 250"));
    state.back();
    EXPECT_EQ(state.totalText(), QStringLiteral("1,200"));
    EXPECT_FALSE(state.canGoBack());
    state.showMonth(2024, 12);
    EXPECT_FALSE(state.yearly());
    EXPECT_EQ(cell(*state.dayBars(), 30, "accessibleText"), QStringLiteral("31 December: 1,200"));
}

// The cash book's flow per month of the shown year.
TEST_F(InsightsStateTest, CashFlowRows)
{
    InsightsState state;
    EXPECT_FALSE(state.hasCashFlow()); // not read yet: no rows, and the screen says it is reading
    CashBook cash(clock.now());
    cash.setEntries(Json::parse(R"([{"date":"2025-01-02T10:00:00.000","remark":"Pay","amount":1000,"type":"credit"},
                                    {"date":"2025-03-02T10:00:00.000","remark":"Tea","amount":250.4,"type":"debit"}])"));
    state.setCashTransactions(cash._transactions);
    ASSERT_TRUE(state.hasCashFlow());
    EXPECT_EQ(cell(*state.cashFlow(), 2, "accessibleText"), QStringLiteral("March: in 0, out 250, balance 750"));
    EXPECT_EQ(cell(*state.cashFlow(), 11, "balanceText"), QStringLiteral("750"));
    state.showMonth(2024, 12); // the year before any entry
    EXPECT_FALSE(state.hasCashFlow());
}

// The search's line: count, total and where; none for an empty query.
TEST_F(InsightsStateTest, SearchSummary)
{
    put(QStringLiteral("2024-05-01"), {item(QStringLiteral("Milk"), 2000)});
    put(QStringLiteral("2025-03-05"), {item(QStringLiteral("Milk"), 250), item(QStringLiteral("milk"), 630)});
    insights.rebuild(book);
    BookSearchState search;
    search.setBook(&insights);
    EXPECT_EQ(search.summary(), QString());
    search.setQuery(QStringLiteral("Milk"));
    EXPECT_EQ(search.summary(), QStringLiteral("Milk: 3 times, 2,880 in the whole book"));
    EXPECT_EQ(search.results()->rowCount(), 3);
    search.setYear(2025);
    EXPECT_EQ(search.summary(), QStringLiteral("Milk: 2 times, 880 in 2025"));
    search.setQuery(QStringLiteral("tea"));
    EXPECT_EQ(search.summary(), QStringLiteral("tea: not found in 2025"));
    EXPECT_EQ(search.results()->rowCount(), 0);
    // A new matching item shows at once, as one more row.
    RowCounter counted(search.results());
    change(QStringLiteral("2025-03-06"), {item(QStringLiteral("Green tea"), 90)});
    EXPECT_EQ(search.summary(), QStringLiteral("tea: 1 time, 90 in 2025"));
    EXPECT_EQ(counted.inserted, 1);
    EXPECT_EQ(counted.resets, 0);
}

// The insights are built on the first look after a load: dates changed, added or emptied before
// that look are in the figures and the search as if they had been built at once.
TEST_F(InsightsStateTest, ChangesBeforeTheFirstLookAreInTheFigures)
{
    put(QStringLiteral("2025-03-01"), {item(QStringLiteral("Milk"), 100)});
    put(QStringLiteral("2025-03-02"), {item(QStringLiteral("Tea"), 30)});
    insights.rebuild(book);
    change(QStringLiteral("2025-03-01"), {item(QStringLiteral("Milk"), 100), item(QStringLiteral("milk"), 20)});
    change(QStringLiteral("2025-03-04"), {item(QStringLiteral("Bread"), 250)});
    book.remove(QStringLiteral("2025-03-02"));
    insights.dateChanged(QStringLiteral("2025-03-02"), nullptr);

    BookInsights fresh;
    fresh.rebuild(book);
    for (const BookInsights *i : {&insights, &fresh}) {
        EXPECT_EQ(i->spending().monthTotal(2025, 3), 370);
        EXPECT_EQ(i->spending().dayTotals(2025, 3)[1], 0);
        EXPECT_EQ(i->search().find(QStringLiteral("milk")).count, 2);
        EXPECT_EQ(i->search().find(QStringLiteral("tea")).count, 0);
    }
}
