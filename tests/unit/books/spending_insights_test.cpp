/*
 * Tests of the figures drawn from a book of dated item lists: day, month and year totals, item
 * groups, text search and the cash flow of a year. Several tests share one small book, fixture(),
 * and their expected numbers are sums over its items, so a changed price there shifts expectations
 * in more than one test. The objects under test are filled by rebuild() and can then be told of a
 * single date through dateChanged(); one test holds such an updated object against one built
 * afresh from the changed book. Group keys and cash flow are free functions, tested without that
 * book.
 */
#include "books/spending_insights.h"

#include "test_support.h"

#include <limits>

namespace {

using Item = Records::DailyItem;
// The negative -Max used below fits as well, because the smallest qint64 is -Max - 1.
constexpr qint64 Max = std::numeric_limits<qint64>::max();
const QString Doodh = QStringLiteral("دودھ"); // milk, in Urdu

// The time goes through fromLatin1, so it must stay plain Latin text; the name comes as a QString,
// which lets the Urdu word through unchanged. Tests that don't look at times leave the default.
Item item(const QString &name, qint64 price, const char *time = "09:00 AM")
{
    return {name, price, QString::fromLatin1(time)};
}

// A small book in Berlin around the end of summer time (Sunday 26 Oct 2025) and the months
// before and after; September 2025 is left without items. Each date lists its items newest first.
DayMap fixture()
{
    DayMap book;
    // Moves the list into a shared_ptr of its own, so no two dates of the book share a list.
    auto put = [&](const char *key, DailyItemList items) {
        book.insert(QString::fromLatin1(key), std::make_shared<DailyItemList>(std::move(items)));
    };
    put("2025-08-31", {item("Bread", 100)});
    put("2025-10-01", {item(" Milk", 120), item("Bread", 80)});
    put("2025-10-25", {item("milk.", 130, "11:30 PM")});
    put("2025-10-26", {item("MILK", 140, "02:30 AM"), item(Doodh, 150)});
    put("2025-10-27", {item(Doodh, 50), item("Rent", 500)});
    put("2025-10-31", {item("milk.", 10)});
    put("2025-11-02", {item("Tea", 30)});
    put("2025-11-15", {});                  // a date whose items were all deleted
    put("not a date", {item("Lost", 999)}); // a stray key counts nowhere
    return book;
}

// A snapshot of what SpendingInsights answers about the fixture's months. It holds plain values,
// so it stays as it was taken when the object it came from changes later.
struct Figures {
    std::vector<qint64> octoberDays;
    std::vector<qint64> months; // Aug 2025 .. Dec 2025
    qint64 year = 0;
    qint64 octoberCount = 0;
    std::vector<std::tuple<QString, qint64, qint64>> top; // October's, name, count, total
    // Compares the members in turn, and the vectors element by element, so a different order of
    // the top items also makes two snapshots unequal.
    friend bool operator==(const Figures &, const Figures &) = default;
};

// Asks for each kind of figure once. Running it before a change therefore matters as much as
// running it after: an answer kept from the first call would show up as a stale one in the second.
Figures figuresOf(const SpendingInsights &insights)
{
    Figures f;
    f.octoberDays = insights.dayTotals(2025, 10);
    for (const auto &m : insights.monthTotals(2025, 12, 5))
        f.months.push_back(m.total);
    f.year = insights.yearTotal(2025);
    f.octoberCount = insights.monthItemCount(2025, 10);
    for (const auto &g : insights.topItems(QDate(2025, 10, 1), QDate(2025, 10, 31)))
        f.top.emplace_back(g.name, g.count, g.total);
    return f;
}

class SpendingInsightsTest : public ::testing::Test {
protected:
    // A member, so it is built before each test body and destroyed after it. The 25-hour day of 26
    // October exists in this zone, not in UTC.
    ZoneGuard zone{"Europe/Berlin"};
};

} // namespace

TEST(ItemGroupKeyTest, FoldsCaseSpacesAndTrailingPunctuationOnly)
{
    // Note the two names with a space before their final punctuation: once "!?" is cut from "green
    // tea !?", the space left at the end has to go too, or the key would not equal "green tea".
    struct Case {
        QString name;
        QString key;
    } cases[] = {
        {" Milk", "milk"},
        {"milk.", "milk"},
        {"MILK", "milk"},
        {"  Green \t  TEA !?", "green tea"},
        {"Dr. Pepper", "dr. pepper"}, // inner punctuation stays
        {Doodh, Doodh},
        {QStringLiteral(" دودھ ۔"), Doodh}, // the Urdu full stop is punctuation too
        {"...", "..."},                     // nothing but punctuation stays as it is
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(itemGroupKey(c.name), c.key) << c.name.toStdString();
}

TEST_F(SpendingInsightsTest, MonthAcrossSummerTimeEndHasItsCalendarDays)
{
    SpendingInsights insights;
    insights.rebuild(fixture());

    const auto days = insights.dayTotals(2025, 10);
    ASSERT_EQ(days.size(), 31u);
    // Days are indexed from 0, so the 25th is expected[24]. Days without items must be present as
    // 0 rather than left out.
    std::vector<qint64> expected(31, 0);
    expected[0] = 200;  // 1 Oct
    expected[24] = 130; // 25 Oct, late evening
    expected[25] = 290; // 26 Oct, the 25-hour day
    expected[26] = 550; // 27 Oct
    expected[30] = 10;  // 31 Oct
    EXPECT_EQ(days, expected);
    EXPECT_EQ(insights.monthTotal(2025, 10), 1180);
    EXPECT_EQ(insights.monthItemCount(2025, 10), 8);
    // A leap February in a year without items still has its 29 entries.
    EXPECT_EQ(insights.dayTotals(2024, 2).size(), 29u);
    // An impossible month gives an empty vector, which tells it apart from a month without items,
    // whose vector holds zeros.
    EXPECT_TRUE(insights.dayTotals(2025, 13).empty());
    EXPECT_EQ(insights.firstDate(), QDate(2025, 8, 31));
    // 15 November is in the book with an empty list, so the last date is that of the last item, 2
    // November.
    EXPECT_EQ(insights.lastDate(), QDate(2025, 11, 2));
}

TEST_F(SpendingInsightsTest, EmptyMonthsAndAYearWithAMissingMonth)
{
    SpendingInsights insights;
    insights.rebuild(fixture());

    EXPECT_EQ(insights.dayTotals(2025, 9), std::vector<qint64>(30, 0));
    EXPECT_EQ(insights.monthTotal(2025, 9), 0);
    EXPECT_EQ(insights.monthItemCount(2025, 9), 0);
    EXPECT_TRUE(insights.topItems(QDate(2025, 9, 1), QDate(2025, 9, 30)).empty());

    const auto months = insights.monthTotals(2026, 1, 6); // crosses the year back into 2025
    std::vector<std::tuple<int, int, qint64>> seen;
    seen.reserve(months.size());
    for (const auto &m : months)
        seen.emplace_back(m.year, m.month, m.total);
    // The month asked for is the last of the six and the result runs oldest first. September and
    // December appear with 0, so a caller gets as many entries as it asked for.
    EXPECT_EQ(seen,
              (std::vector<std::tuple<int, int, qint64>>{
                  {2025, 8, 100}, {2025, 9, 0}, {2025, 10, 1180}, {2025, 11, 30}, {2025, 12, 0}, {2026, 1, 0}}));
    // 100 in August, 1180 in October and 30 in November; the 999 under the stray key is not in it.
    EXPECT_EQ(insights.yearTotal(2025), 1310);
    EXPECT_EQ(insights.yearTotal(2024), 0);

    SpendingInsights none;
    none.rebuild(DayMap());
    EXPECT_FALSE(none.firstDate().isValid());
    EXPECT_FALSE(none.lastDate().isValid());
}

TEST_F(SpendingInsightsTest, TopItemsGroupSpellingsAndKeepUrduApart)
{
    SpendingInsights insights;
    insights.rebuild(fixture());

    // Groups come by falling total: Rent 500, milk 120 + 130 + 140 + 10 = 400, the Urdu word 150 +
    // 50 = 200, Bread 80.
    const auto top = insights.topItems(QDate(2025, 10, 1), QDate(2025, 10, 31));
    ASSERT_EQ(top.size(), 4u);
    // " Milk", "milk." (twice) and "MILK" are one group named by its most used spelling.
    EXPECT_EQ(top[0].name, "Rent");
    EXPECT_EQ(top[1].name, "milk.");
    EXPECT_EQ(top[1].count, 4);
    EXPECT_EQ(top[1].total, 400);
    // The share is taken of the range's total, here October's 1180.
    EXPECT_DOUBLE_EQ(top[1].share, 400.0 / 1180.0);
    EXPECT_EQ(top[2].name, Doodh);
    EXPECT_EQ(top[2].total, 200);
    EXPECT_EQ(top[3].name, "Bread");

    // On a tie of uses the newest spelling names the group: "MILK" (26 Oct) over " Milk" (1 Oct).
    const auto lateOctober = insights.topItems(QDate(2025, 10, 1), QDate(2025, 10, 26), 2);
    ASSERT_EQ(lateOctober.size(), 2u);
    EXPECT_EQ(lateOctober[0].name, "MILK");
    // 120 + 130 + 140: both ends of the range count, and the 10 of 31 October lies outside it.
    // Bread, with 80, is cut off by the limit of 2.
    EXPECT_EQ(lateOctober[0].total, 390);
    EXPECT_EQ(lateOctober[1].name, Doodh);

    // A single group has the whole share; a limit of 0 gives nothing.
    const auto oneDay = insights.topItems(QDate(2025, 8, 31), QDate(2025, 8, 31));
    ASSERT_EQ(oneDay.size(), 1u);
    EXPECT_DOUBLE_EQ(oneDay[0].share, 1.0);
    // The range covers items of several groups, so the empty result comes from the limit alone.
    EXPECT_TRUE(insights.topItems(QDate(2025, 1, 1), QDate(2025, 12, 31), 0).empty());
}

TEST_F(SpendingInsightsTest, DateChangesKeepTheFiguresOfAFreshBuild)
{
    // Each change is applied alone to a fresh fixture. The renamed item leaves 27 October at 550
    // and the month at 8 items; the difference shows in the groups alone, which is why Figures
    // carries them.
    struct Change {
        const char *what;
        const char *key;
        std::optional<DailyItemList> items; // nullopt: the date is removed
    } changes[] = {
        {"an item added to a date", "2025-10-26", DailyItemList{item("Milk", 5), item("MILK", 140), item(Doodh, 150)}},
        {"a price edited", "2025-10-01", DailyItemList{item(" Milk", 1000), item("Bread", 80)}},
        {"a date removed", "2025-10-27", std::nullopt},
        {"a date emptied", "2025-10-31", DailyItemList{}},
        {"a new date in the empty month", "2025-09-10", DailyItemList{item("Rent", 700)}},
        {"a renamed item joins another group", "2025-10-27", DailyItemList{item("rent.", 50), item("Rent", 500)}},
        {"a stray key", "2025-10-32", DailyItemList{item("Rent", 1)}},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        DayMap book = fixture();
        SpendingInsights warm;
        warm.rebuild(book);
        const Figures before = figuresOf(warm); // fills the caches the change must drop

        const QString key = QString::fromLatin1(c.key);
        // The book and the warm object must get the same change: the book feeds the fresh build,
        // while dateChanged() takes the date's new list, or a null pointer when the date is gone.
        if (c.items) {
            book.insert(key, std::make_shared<DailyItemList>(*c.items));
            warm.dateChanged(key, &*c.items);
        } else {
            book.remove(key);
            warm.dateChanged(key, nullptr);
        }
        SpendingInsights fresh;
        fresh.rebuild(book);
        EXPECT_EQ(figuresOf(warm), figuresOf(fresh));
        // Guards against a comparison that proves nothing: a real change must move at least one
        // figure. The stray key is left out because it must move none. string_view compares the
        // text, where two char pointers would compare addresses.
        if (std::string_view(c.key) != "2025-10-32") {
            EXPECT_NE(figuresOf(warm), before);
        }
    }
}

// A price beyond the amount limit counts 0 everywhere (two of 2^63-1 would otherwise wrap round);
// prices at the limit add up exactly.
TEST_F(SpendingInsightsTest, PricesBeyondTheLimitCountNothing)
{
    const qint64 limit = 1'000'000'000'000;
    DayMap book;
    book.insert("2025-10-01", std::make_shared<DailyItemList>(DailyItemList{item("Gold", Max), item("Gold", 1)}));
    book.insert("2025-10-02", std::make_shared<DailyItemList>(DailyItemList{item("Gold", Max), item("Gold", limit)}));
    book.insert("2025-11-01",
                std::make_shared<DailyItemList>(DailyItemList{item("Debt", -Max), item("Debt", -limit - 1)}));
    SpendingInsights insights;
    insights.rebuild(book);
    // Max counts 0 and the 1 beside it still counts, so one bad price doesn't spoil its day.
    EXPECT_EQ(insights.dayTotals(2025, 10)[0], 1);
    EXPECT_EQ(insights.monthTotal(2025, 10), limit + 1);
    // The bound holds below zero too: -limit - 1 is just one past it.
    EXPECT_EQ(insights.monthTotal(2025, 11), 0);
    EXPECT_EQ(insights.yearTotal(2025), limit + 1);
    const auto top = insights.topItems(QDate(2025, 10, 1), QDate(2025, 10, 31));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].total, limit + 1);
    // A price that counts 0 still leaves its item counted: four items, though two of them add to
    // the total.
    EXPECT_EQ(top[0].count, 4);
    EXPECT_DOUBLE_EQ(top[0].share, 1.0);

    BookSearch search;
    search.rebuild(book);
    EXPECT_EQ(search.find("gold").total, limit + 1);
}

TEST_F(SpendingInsightsTest, SearchFindsFoldedSubstringsNewestFirstWithinAYear)
{
    DayMap book = fixture();
    book.insert("2024-12-30", std::make_shared<DailyItemList>(DailyItemList{item("Soy milk", 90, "08:15 PM")}));
    BookSearch search;
    search.rebuild(book);

    // Joins key and name with one space and leaves the name as stored, so " Milk" shows up below
    // with two spaces.
    auto keysOf = [](const BookSearch::Result &r) {
        QStringList out;
        for (const auto &m : r.matches)
            out << m.dateKey + QLatin1Char(' ') + m.name;
        return out;
    };
    const auto all = search.find("  MiLK ");
    EXPECT_EQ(keysOf(all),
              (QStringList{"2025-10-31 milk.", "2025-10-26 MILK", "2025-10-25 milk.", "2025-10-01  Milk",
                           "2024-12-30 Soy milk"}));
    EXPECT_EQ(all.count, 5);
    EXPECT_EQ(all.total, 10 + 140 + 130 + 120 + 90);
    EXPECT_EQ(all.matches.back().time, "08:15 PM");
    EXPECT_EQ(all.matches.back().price, 90);

    EXPECT_EQ(search.find("milk", 2024).count, 1);
    EXPECT_EQ(search.find("milk", 2023).count, 0);
    // Three of the word's four letters, so this matches inside a name and not by whole words.
    EXPECT_EQ(keysOf(search.find(QStringLiteral("دود"))),
              (QStringList{QStringLiteral("2025-10-27 دودھ"), QStringLiteral("2025-10-26 دودھ")}));
    EXPECT_EQ(search.find("soy   mi").count, 1); // runs of spaces in the query fold too
    EXPECT_EQ(search.find("").count, 0);
    EXPECT_EQ(search.find("   ").count, 0);
    EXPECT_EQ(search.find("Lost").count, 0); // under a key that is no date

    // A date's new list replaces its old one.
    const DailyItemList changed{item("Oat milk", 60)};
    // Both updates go to the same search object without a rebuild, so the next find must reflect
    // the two together.
    search.dateChanged("2025-10-31", &changed);
    search.dateChanged("2025-10-26", nullptr);
    // The year leaves out "Soy milk" of 2024, and "MILK" went with its date.
    EXPECT_EQ(keysOf(search.find("milk", 2025)),
              (QStringList{"2025-10-31 Oat milk", "2025-10-25 milk.", "2025-10-01  Milk"}));
}

TEST_F(SpendingInsightsTest, CashFlowCarriesTheBalanceOfEarlierYears)
{
    // The dates are stored texts without an offset from UTC. The remark is the same throughout, as
    // no figure here depends on it.
    auto t = [](const char *date, double amount, const char *type) {
        return CashTransaction::fromStored(Json{{"date", date}, {"remark", "r"}, {"amount", amount}, {"type", type}});
    };
    const CashTransactions transactions{
        t("2026-01-05T10:00:00.000", 999, "credit"), // after the year
        t("2025-12-31T23:30:00.000", 40, "debit"),
        t("2025-10-26T02:30:00.000", 300, "credit"), // the repeated hour of summer time's end
        t("2025-03-30T03:30:00.000", 0.1, "credit"),
        t("2025-03-30T01:30:00.000", 0.2, "credit"),
        t("2025-03-01T00:00:00.000", 1e13, "debit"), // beyond the limit: counts 0
        t("2024-06-01T12:00:00.000", 1000, "credit"),
        t("2023-01-01T12:00:00.000", 250, "debit"),
        t("someday", 5000, "credit"), // undated: in no month
    };
    const auto months = cashFlowOfYear(transactions, 2025);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months[0].month, 1);
    // January has no entry of its own; its balance is what the years before left, 1000 - 250.
    EXPECT_EQ(months[0].balance, 750);
    // 0.1 + 0.2 is not exactly 0.3 in binary, so this needs the tolerant comparison. The two
    // entries lie on either side of the hour skipped in spring.
    EXPECT_DOUBLE_EQ(months[2].moneyIn, 0.3);
    EXPECT_EQ(months[2].moneyOut, 0);
    EXPECT_DOUBLE_EQ(months[2].balance, 750.3);
    EXPECT_EQ(months[9].moneyIn, 300);
    // November has no entries and repeats October's balance, 750.3 + 300.
    EXPECT_DOUBLE_EQ(months[10].balance, 1050.3);
    EXPECT_EQ(months[11].moneyOut, 40);
    // 1050.3 - 40. Neither the 999 of January 2026 nor the undated 5000 has entered the balance.
    EXPECT_DOUBLE_EQ(months[11].balance, 1010.3);

    // Index 11 is there even without transactions: the year still has its twelve months.
    EXPECT_EQ(cashFlowOfYear({}, 2025)[11].balance, 0);
}
