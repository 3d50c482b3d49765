/*
 * Checks how a CashBook turns stored JSON entries and typed input into a dated list, a filtered
 * view, totals and running balances. A book is built on a reference date, which picks the month or
 * year in view, and is filled through setEntries or _addTransaction. The tests then read its
 * fields and formatted texts, and entries(), the JSON that goes back to the store. Lists run
 * newest first, so an entry added with the latest date is at index 0. Dates are built and read in
 * local time, so the fixture pins the zone.
 */
#include "test_support.h"

#include "books/cash_book.h"

#include <cmath>
#include <limits>

namespace {

// Noon by default, so that a test which cares only for the day stays well clear of midnight.
QDateTime at(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// An entry in the store's own form. The date stays text, so a test can pass microseconds or
// something that is no date at all.
Json stored(const char *date, double amount, const char *type, const char *remark = "r")
{
    return Json{{"date", date}, {"remark", remark}, {"amount", amount}, {"type", type}};
}

// The three sums of a view, compared in one expectation. Equality is exact, with no tolerance, and
// the stream operator makes a failure print as credit/debit/balance, such as 500/200/300.
struct Totals {
    double credit, debit, balance;
    friend bool operator==(const Totals &, const Totals &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Totals &t)
    {
        return os << t.credit << '/' << t.debit << '/' << t.balance;
    }
};

Totals totals(const CashBook &book)
{
    return {book._totalCredit, book._totalDebit, book._balance};
}

class CashBookTest : public ::testing::Test {
protected:
    // Held for the whole test, since QDateTime values without a zone follow the process's local
    // time. Berlin also has the skipped hour that the test of momentOf needs.
    ZoneGuard zone{"Europe/Berlin"};
};

} // namespace

TEST_F(CashBookTest, TotalsFollowTheViewAndBalanceMayBeNegative)
{
    CashBook book(at(2025, 3, 10));
    EXPECT_EQ(totals(book), (Totals{0, 0, 0})); // an empty store
    ASSERT_TRUE(book._addTransaction("credit", "500", "", at(2025, 3, 10)));
    ASSERT_TRUE(book._addTransaction("debit", "200", "", at(2025, 3, 10, 13)));
    EXPECT_EQ(totals(book), (Totals{500, 200, 300}));
    // Steps to February, where nothing is stored: the totals follow the view, not the whole list.
    book._prevDate();
    EXPECT_EQ(totals(book), (Totals{0, 0, 0}));
    EXPECT_TRUE(book._filteredTransactions.empty());
    book.setViewMode(CashBook::ViewMode::All);
    EXPECT_EQ(totals(book), (Totals{500, 200, 300}));
    // Dated a day after the reference and still counted, as the view is now All: 500 - (200 + 600)
    // = -300.
    ASSERT_TRUE(book._addTransaction("debit", "600", "Rent", at(2025, 3, 11)));
    EXPECT_EQ(totals(book), (Totals{500, 800, -300}));
    EXPECT_EQ(CashBook::summaryText(book._balance), "-300");
    EXPECT_EQ(CashBook::summaryText(0), "0");
    // Rounds to zero and must not be shown as "-0".
    EXPECT_EQ(CashBook::summaryText(-0.3), "0");
    EXPECT_EQ(CashBook::summaryText(1250), "1,250");
}

// Which transactions each view shows: by calendar month and year of the stored local date only.
TEST_F(CashBookTest, ViewsTakeMonthAndYearOfTheStoredDate)
{
    struct Case {
        const char *name;
        CashBook::ViewMode mode;
        QDateTime reference;
        QStringList shown; // remarks, newest first
    };
    // The first two lie a microsecond apart across a year's end, and the next two a minute apart
    // across a month's end. The last two have no usable date, so they belong to no month or year
    // and appear only in the view of everything.
    const Json entries = Json::array({
        stored("2026-01-01T00:00:00.000", 1, "credit", "new year"),
        stored("2025-12-31T23:59:59.999999", 2, "credit", "last moment"),
        stored("2025-01-31T23:59:00.000", 3, "debit", "31 Jan"),
        stored("2025-02-01T00:00:00.000", 4, "debit", "1 Feb"),
        stored("not a date", 5, "credit", "undated"),
        Json{{"remark", "no date"}, {"amount", 6}, {"type", "credit"}},
    });
    const Case cases[] = {
        {"January 2025", CashBook::ViewMode::Monthly, at(2025, 1, 15), {"31 Jan"}},
        {"February 2025", CashBook::ViewMode::Monthly, at(2025, 2, 28), {"1 Feb"}},
        {"December 2025", CashBook::ViewMode::Monthly, at(2025, 12, 1), {"last moment"}},
        {"year 2025", CashBook::ViewMode::Yearly, at(2025, 6, 1), {"last moment", "31 Jan", "1 Feb"}},
        {"year 2026", CashBook::ViewMode::Yearly, at(2026, 6, 1), {"new year"}},
        {"all",
         CashBook::ViewMode::All,
         at(1999, 1, 1),
         {"new year", "last moment", "31 Jan", "1 Feb", "undated", "no date"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashBook book(c.reference);
        // Set directly, before there are entries, so it is setEntries that has to filter by the
        // mode.
        book._viewMode = c.mode;
        book.setEntries(entries);
        QStringList shown;
        for (const auto &t : book._filteredTransactions)
            shown << t->remark;
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(CashBookTest, PeriodStepsHaveNoLimits)
{
    struct Case {
        const char *name;
        CashBook::ViewMode mode;
        QDateTime from;
        bool forward;
        QDateTime to;
        QString label;
    };
    // A step lands on the first of the month at midnight, whatever the day and time before: 31 Jan
    // 2025 goes to 1 Feb, neither clipped to the 28th nor spilling into March. A yearly step keeps
    // the month, so 17 Jun 2025 09:00 becomes 1 Jun 2026 00:00. In the All view the date does not
    // move.
    const Case cases[] = {
        {"December forward", CashBook::ViewMode::Monthly, at(2025, 12, 20, 15), true, at(2026, 1, 1, 0),
         "January 2026"},
        {"January back", CashBook::ViewMode::Monthly, at(2026, 1, 31, 23, 59), false, at(2025, 12, 1, 0),
         "December 2025"},
        {"31st into a short month", CashBook::ViewMode::Monthly, at(2025, 1, 31), true, at(2025, 2, 1, 0),
         "February 2025"},
        {"yearly forward", CashBook::ViewMode::Yearly, at(2025, 6, 17, 9), true, at(2026, 6, 1, 0), "2026"},
        {"yearly back", CashBook::ViewMode::Yearly, at(2025, 6, 17, 9), false, at(2024, 6, 1, 0), "2024"},
        {"far future", CashBook::ViewMode::Yearly, at(9998, 1, 1), true, at(9999, 1, 1, 0), "9999"},
        {"all view stays", CashBook::ViewMode::All, at(2025, 6, 17, 9), true, at(2025, 6, 17, 9), "All Transactions"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CashBook book(c.from);
        // The mode comes before the step, as it decides whether the step is a month, a year or
        // nothing.
        book.setViewMode(c.mode);
        c.forward ? book._nextDate() : book._prevDate();
        EXPECT_EQ(book._currentDate, c.to);
        EXPECT_EQ(book.periodLabel(), c.label);
    }
    // Choosing a view keeps the reference date.
    CashBook book(at(2025, 6, 17, 9));
    book.setViewMode(CashBook::ViewMode::Yearly);
    book.setViewMode(CashBook::ViewMode::Monthly);
    EXPECT_EQ(book._currentDate, at(2025, 6, 17, 9));
}

TEST_F(CashBookTest, AmountsThatAreNotFinitePositiveNumbersAreRefused)
{
    // Besides zero, negatives and words, this covers "1e999", too large for a double, and
    // "1e-400", too small for one. "1,250" is refused although summaryText writes amounts that
    // way.
    const char *refused[]
        = {"0", "-5", "abc", "", "  ", "inf", "-inf", "Infinity", "nan", "NaN", "1e999", "1,250", "0x10", "1e-400"};
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        CashBook book(at(2025, 3, 1));
        EXPECT_FALSE(book._addTransaction("credit", QString::fromUtf8(text), "x", at(2025, 3, 1)));
        EXPECT_TRUE(book._transactions.empty());
    }
    // Spaces around the number, an exponent and a leading plus are accepted.
    const std::pair<const char *, double> accepted[] = {{"0.5", 0.5}, {" 12 ", 12}, {"1e3", 1000}, {"+7.25", 7.25}};
    for (const auto &[text, value] : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CashBook::parseAmount(QString::fromUtf8(text)), value);
    }
}

TEST_F(CashBookTest, AddStoresTheRemarkAsTypedOrTheDefault)
{
    CashBook book(at(2025, 3, 7));
    // A minute apart, so the order is fixed: newest first, the 14:07 entry is entries[0] and this
    // one entries[2].
    book._addTransaction("debit", "40", "", at(2025, 3, 7, 14, 5));
    book._addTransaction("credit", "10", "", at(2025, 3, 7, 14, 6));
    book._addTransaction("credit", "10", "  ", at(2025, 3, 7, 14, 7));
    const Json entries = book.entries();
    ASSERT_EQ(entries.size(), 3u);
    // The whole object is compared, which also pins the date's form with three digits of
    // milliseconds and shows that no extra field is written.
    EXPECT_EQ(entries[2],
              (Json{{"date", "2025-03-07T14:05:00.000"}, {"remark", "Cash Out"}, {"amount", 40.0}, {"type", "debit"}}));
    EXPECT_EQ(entries[1]["remark"], "Cash In");
    EXPECT_EQ(entries[0]["remark"], "  "); // not trimmed
    EXPECT_EQ(CashBook::listAmountText(*book._transactions[2]), "- Rs. 40");
    EXPECT_EQ(CashBook::listDateText(*book._transactions[2]), "07 Mar 2025, 02:05 PM");
}

TEST_F(CashBookTest, DeleteRemovesTheChosenObjectOnlyFromEveryView)
{
    CashBook book(at(2025, 3, 7));
    // Two entries equal in every field can be told apart only by object. That is why the survivor
    // is compared by pointer below: a deletion that matched on values could take the wrong one, or
    // both.
    const Json twin = stored("2025-03-07T10:00:00.000", 100, "credit", "twin");
    book.setEntries(Json::array({twin, twin, stored("2024-01-01T10:00:00.000", 5, "debit")}));
    ASSERT_EQ(book._filteredTransactions.size(), 2u);
    const CashTransactionPtr second = book._filteredTransactions[1];
    ASSERT_TRUE(book._deleteTransaction(0));
    ASSERT_EQ(book._transactions.size(), 2u);
    EXPECT_EQ(book._transactions[0], second);
    EXPECT_EQ(totals(book), (Totals{100, 0, 100}));
    // An index past the end is refused and changes nothing.
    EXPECT_FALSE(book._deleteTransaction(5));
    book.setViewMode(CashBook::ViewMode::All);
    EXPECT_EQ(book._filteredTransactions.size(), 2u);
}

// Stored values the model did not write: they count sensibly and go back to the store unchanged.
TEST_F(CashBookTest, OddStoredValuesCountAsZeroAndSurviveTheNextSave)
{
    // In order: an amount that is text, no amount or remark, an unknown type with an extra field,
    // a date and a remark that are numbers, and an infinite amount.
    Json odd = Json::array({
        Json{{"date", "2025-03-02T08:00:00.000"}, {"amount", "abc"}, {"type", "credit"}, {"remark", "text amount"}},
        Json{{"date", "2025-03-02T08:00:00.000"}, {"type", "credit"}},
        Json{{"date", "2025-03-02T08:00:00.000"}, {"amount", 30}, {"type", "refund"}, {"extra", true}},
        Json{{"date", 20250302}, {"amount", 7.5}, {"type", "credit"}, {"remark", 12}},
        Json{{"date", "2025-03-02T08:00:00.000"},
             {"amount", std::numeric_limits<double>::infinity()},
             {"type", "credit"}},
    });
    CashBook book(at(2025, 3, 5));
    book.setEntries(odd);
    EXPECT_EQ(totals(book), (Totals{0, 30, -30})); // "refund" is a debit; the undated one is not in March
    book.setViewMode(CashBook::ViewMode::All);
    // The entry dated with a number joins in here: credit 7.5, debit 30, balance -22.5. The text,
    // missing and infinite amounts still count 0.
    EXPECT_EQ(totals(book), (Totals{7.5, 30, -22.5}));
    EXPECT_EQ(book._filteredTransactions[3]->remark, "12");
    EXPECT_EQ(CashBook::listDateText(*book._filteredTransactions[3]), "20250302");
    EXPECT_EQ(CashBook::listAmountText(*book._filteredTransactions[0]), "+ Rs. 0");
    // The new entry is the latest, so it takes index 0 and moves the stored ones down by one;
    // hence saved[i + 1] below.
    ASSERT_TRUE(book._addTransaction("debit", "1", "", at(2025, 3, 5)));
    const Json saved = book.entries();
    ASSERT_EQ(saved.size(), 6u);
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(saved[i + 1].dump(), odd[i].dump()) << i;
}

TEST_F(CashBookTest, MoneySumsAreExactToTheCent)
{
    CashBook book(at(2025, 3, 5));
    Json entries = Json::array();
    for (int i = 0; i < 10000; ++i)
        entries.push_back(stored("2025-03-05T10:00:00.000", 0.1, "credit"));
    for (int i = 0; i < 3; ++i)
        entries.push_back(stored("2025-03-05T10:00:00.000", 0.1, "debit"));
    book.setEntries(entries);
    double naive = 0;
    for (int i = 0; i < 10000; ++i)
        naive += 0.1;
    // Guards the test itself: if a plain sum came out exact, the next expectation would prove
    // nothing.
    ASSERT_NE(naive, 1000.0); // what a plain sum gives
    EXPECT_EQ(book._totalCredit, 1000.0);
    // The double nearest to 0.3 is not what three additions of 0.1 give, so this allows a few
    // units in the last place. The balance, 999.7, is compared in whole cents.
    EXPECT_DOUBLE_EQ(book._totalDebit, 0.3);
    EXPECT_EQ(std::round(book._balance * 100), 99970.0);
}

// An entry holds at most a trillion: typed beyond it is refused with the reason; stored beyond it
// counts 0, is named, and is written back unchanged. No total is ever NaN or infinite.
TEST_F(CashBookTest, AmountsAtTheLimit)
{
    // A null or empty `problem` would mean different things, so an accepted amount is written as
    // "".
    struct Typed {
        const char *text;
        const char *problem;
    } typed[] = {
        {"1e12", ""},
        {"1000000000000", ""},
        {"1000000000000.01", "The amount can be at most 1,000,000,000,000"},
        {"1e308", "The amount can be at most 1,000,000,000,000"},
        {"1e999", "Enter the amount as a number, such as 250 or 12.50"},
        {"inf", "Enter the amount as a number, such as 250 or 12.50"},
        {"nan", "Enter the amount as a number, such as 250 or 12.50"},
        {"-0", "Enter an amount above 0"},
        {"0", "Enter an amount above 0"},
        {"-5", "Enter an amount above 0"},
        {"", "Enter an amount"},
    };
    for (const auto &c : typed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CashBook::amountProblem(QString::fromUtf8(c.text)), QString::fromUtf8(c.problem));
        CashBook book(at(2025, 3, 1));
        // Ties the two methods together: an entry is added exactly when amountProblem has nothing
        // to report, so the message and the refusal cannot drift apart.
        EXPECT_EQ(book._addTransaction("credit", QString::fromUtf8(c.text), "x", at(2025, 3, 1)) != nullptr,
                  std::string(c.problem).empty());
    }

    // The limit, one above it, two amounts whose plain sum would overflow to infinity, and a
    // negative zero.
    const Json entries = Json::array({
        stored("2025-03-02T08:00:00.000", 1e12, "credit"),
        stored("2025-03-02T08:00:00.000", 1e12 + 1, "credit"),
        stored("2025-03-02T08:00:00.000", 1e308, "credit"),
        stored("2025-03-02T08:00:00.000", 1e308, "credit"),
        stored("2025-03-02T08:00:00.000", -0.0, "debit"),
    });
    CashBook book(at(2025, 3, 5));
    book.setEntries(entries);
    EXPECT_EQ(totals(book), (Totals{1e12, 0, 1e12}));
    // The only debit is -0.0, and its sign must not reach the text.
    EXPECT_EQ(CashBook::summaryText(book._totalDebit), "0");
    EXPECT_EQ(CashBook::listAmountText(*book._transactions[4]), "- Rs. 0");
    // Named in list order and once per entry, so equal amounts appear twice. The negative zero is
    // not named, as it is within the limit.
    EXPECT_EQ(book.uncountedAmounts(),
              QStringList({"1000000000001 (02 Mar 2025, 08:00 AM)", "1e+308 (02 Mar 2025, 08:00 AM)",
                           "1e+308 (02 Mar 2025, 08:00 AM)"}));
    EXPECT_EQ(book.entries(), entries) << "written back as stored";
}

// A back-dated entry goes where its date puts it; the stored order of the others is not touched.
TEST_F(CashBookTest, DatedEntriesTakeTheirPlaceByDateAndEditsMoveThem)
{
    CashBook book(at(2025, 3, 20));
    // A legacy list out of date order stays as it is.
    book.setEntries(Json::array({stored("2025-03-10T09:00:00.000", 10, "credit", "tenth"),
                                 stored("2025-03-15T09:00:00.000", 20, "credit", "fifteenth"),
                                 stored("2025-03-02T09:00:00.000", 30, "debit", "second")}));
    auto remarks = [&] {
        QStringList out;
        for (const auto &t : book._transactions)
            out << t->remark;
        return out.join(',');
    };
    book._addTransaction("debit", "5", "now", at(2025, 3, 20, 9));
    // Goes below the fifteenth and above the second, the first place where an older entry follows.
    book._addTransaction("debit", "5", "fifth", at(2025, 3, 5, 9));
    book._addTransaction("debit", "5", "first", at(2025, 3, 1, 9));
    EXPECT_EQ(remarks(), "now,tenth,fifteenth,fifth,second,first");
    EXPECT_EQ(book.entries()[3]["date"], "2025-03-05T09:00:00.000");

    // Moving "now" back to the 3rd moves it down; other fields stay.
    const Json extra = stored("2025-03-12T09:00:00.000", 7, "refund", "odd");
    book.setEntries(Json::array({extra, stored("2025-03-02T09:00:00.000", 1, "credit", "old")}));
    Json withExtra = book.entries();
    // A field the model has no member for, to show that an edit changes the stored object and does
    // not build a new one.
    withExtra[0]["tag"] = "kept";
    book.setEntries(withExtra);
    // The entry of 12 March moves to 1 March 07:00, and so from above the one of 2 March to below
    // it.
    const auto edited = book._editTransaction(0, "8", "", at(2025, 3, 1, 7));
    ASSERT_TRUE(edited);
    EXPECT_EQ(remarks(), "old,Cash Out"); // a refund counts as a debit: its empty remark is "Cash Out"
    // The type stays "refund" and the tag stays too; only the date, the remark and the amount are
    // replaced.
    EXPECT_EQ(book.entries()[1],
              (Json{{"date", "2025-03-01T07:00:00.000"},
                    {"remark", "Cash Out"},
                    {"amount", 8.0},
                    {"type", "refund"},
                    {"tag", "kept"}}));
    // An edit obeys the same rule for amounts as an addition, and an index past the end is refused
    // as well.
    EXPECT_FALSE(book._editTransaction(0, "0", "x", at(2025, 3, 1)));
    EXPECT_FALSE(book._editTransaction(7, "1", "x", at(2025, 3, 1)));
}

TEST_F(CashBookTest, ChangingOnlyTheDateKeepsTheStoredTimeToTheMicrosecond)
{
    CashBook book(at(2025, 3, 20));
    book.setEntries(Json::array({stored("2025-03-10T14:05:09.123456", 10, "credit", "pay")}));
    const QDateTime old = book._transactions[0]->date;
    // The text names only the minute. As 02:05 PM is the minute of `old`, its seconds and
    // milliseconds are carried over to the new day: 14:05:09.123.
    const auto sameTime = CashBook::momentOf("2025-03-08", "02:05 PM", old);
    ASSERT_TRUE(sameTime);
    EXPECT_EQ(sameTime->time(), QTime(14, 5, 9, 123));
    ASSERT_TRUE(book._editTransaction(0, "10", "pay", *sameTime));
    // Only three digits remain, since a QDateTime holds milliseconds and the date was written
    // anew.
    EXPECT_EQ(book.entries()[0]["date"], "2025-03-08T14:05:09.123");
    // Nothing changed at all: the stored text stays, microseconds included.
    book.setEntries(Json::array({stored("2025-03-10T14:05:09.123456", 10, "credit", "pay")}));
    ASSERT_TRUE(book._editTransaction(0, "10", "pay", *CashBook::momentOf("2025-03-10", "02:05 PM", old)));
    EXPECT_EQ(book.entries()[0]["date"], "2025-03-10T14:05:09.123456");
    // Another minute than that of `old`, so nothing is carried over and the seconds are 0.
    EXPECT_EQ(CashBook::momentOf("2025-03-08", "02:06 PM", old)->time(), QTime(14, 6));
    // A day that does not exist and a time in 24-hour form both give no value.
    EXPECT_FALSE(CashBook::momentOf("2025-02-30", "02:06 PM"));
    EXPECT_FALSE(CashBook::momentOf("2025-03-08", "14:06"));
    // The hour that summer time skips still names a moment, stored as the clock then reads.
    const auto skipped = CashBook::momentOf("2025-03-30", "02:30 AM");
    ASSERT_TRUE(skipped);
    ASSERT_TRUE(skipped->isValid());
    EXPECT_EQ(skipped->time(), QTime(3, 30));
    ASSERT_TRUE(book._addTransaction("debit", "1", "gap", *skipped));
    EXPECT_EQ(book.entries()[0]["date"], "2025-03-30T03:30:00.000");
}

// Each row's balance is the whole list's up to it, from the oldest, in every view.
TEST_F(CashBookTest, RunningBalancesCountFromTheOldestInEveryView)
{
    CashBook book(at(2025, 3, 20));
    book.setEntries(Json::array(
        {stored("2025-03-12T09:00:00.000", 300, "debit"), stored("2025-03-05T09:00:00.000", 0.5, "credit"),
         stored("2025-02-20T09:00:00.000", 1000, "credit"), stored("2024-12-31T09:00:00.000", 250, "debit")}));
    // Worked from the oldest: -250, then +1000 gives 750, +0.5 gives 750.5 and -300 gives 450.5.
    // March shows only the last two, yet they include what came before them.
    EXPECT_EQ(book._runningBalances, (std::vector<double>{450.5, 750.5}));
    book.setViewMode(CashBook::ViewMode::All);
    EXPECT_EQ(book._runningBalances, (std::vector<double>{450.5, 750.5, 750, -250}));
    book.setViewMode(CashBook::ViewMode::Monthly);
    book._prevDate();
    EXPECT_EQ(book._runningBalances, (std::vector<double>{750})); // February carries December's debit
    // Two steps from February lead past March to April, which has no entries and so no balances.
    book._nextDate();
    book._nextDate();
    EXPECT_TRUE(book._runningBalances.empty());
    // The minus goes before the currency, and the amount is rounded to whole rupees with its
    // thousands grouped.
    EXPECT_EQ(CashBook::runningBalanceText(-250), "Balance -Rs. 250");
    EXPECT_EQ(CashBook::runningBalanceText(1250.4), "Balance Rs. 1,250");
}

TEST_F(CashBookTest, StatementPeriodNamesTheDaysOfTheView)
{
    struct Case {
        CashBook::ViewMode mode;
        QDateTime reference;
        const char *period;
    };
    // These books are empty, so the period comes from the view alone. February 2024 ends on the
    // 29th, and the yearly period covers the whole year, not the reference month.
    const Case cases[] = {
        {CashBook::ViewMode::Monthly, at(2027, 1, 15), "1 Jan 2027 \u2013 31 Jan 2027"},
        {CashBook::ViewMode::Monthly, at(2024, 2, 3), "1 Feb 2024 \u2013 29 Feb 2024"},
        {CashBook::ViewMode::Yearly, at(2027, 6, 1), "1 Jan 2027 \u2013 31 Dec 2027"},
        {CashBook::ViewMode::All, at(2027, 1, 4), "All transactions to 4 Jan 2027"},
    };
    for (const auto &c : cases) {
        CashBook book(c.reference);
        book.setViewMode(c.mode);
        // The argument stands for today. It shows only in the All view; a month or a year runs to
        // its last day even when that is later.
        EXPECT_EQ(book.statementPeriod(QDate(2027, 1, 4)), QString::fromUtf8(c.period));
    }
    // An entry dated after today extends the all view's period to it.
    CashBook book(at(2027, 1, 4));
    book.setEntries(Json::array({stored("2027-02-01T09:00:00.000", 1, "credit")}));
    book.setViewMode(CashBook::ViewMode::All);
    EXPECT_EQ(book.statementPeriod(QDate(2027, 1, 4)), "All transactions to 1 Feb 2027");
}
