#include "books/daily_book.h"

#include "test_support.h"

#include <limits>

namespace {

QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

Records::DailyItem item(qint64 price, const QString &name = QStringLiteral("Tea"))
{
    return {name, price, QStringLiteral("09:05 PM")};
}

QStringList labelsOf(const QList<PeriodOption> &options)
{
    QStringList out;
    for (const auto &o : options)
        out << o.label;
    return out;
}

// A Berlin process, a clock pinned on Thursday 10 Dec 2026 at 15:45 and the console captured (the
// weekly view writes its debug block there).
class DailyBookTest : public ::testing::Test {
protected:
    // Each key gets one item of the given price; a price of -1 leaves the date's list empty.
    void fill(std::initializer_list<std::pair<const char *, qint64>> entries)
    {
        for (const auto &[key, price] : entries) {
            const QString k = QString::fromLatin1(key);
            if (price < 0)
                book._dailyItems.insert(k);
            else
                book.addItem(k, item(price));
        }
    }

    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{at(2026, 12, 10, 15, 45)};
    ScopedClock scopedClock{clock};
    ConsoleCapture console;
    DailyBook book;
};

} // namespace

TEST_F(DailyBookTest, StartsOnTheAllTabWithTodayAsEntryDateAndTheCurrentMonth)
{
    EXPECT_EQ(book._selectedTabIndex, 0);
    EXPECT_FALSE(book._selectedDate);
    EXPECT_FALSE(book._selectedWeek);
    EXPECT_EQ(book._selectedMonth, at(2026, 12, 10, 15, 45));
    EXPECT_EQ(book._defaultEntryDate, "2026-12-10");

    // Computed once: a new day does not move it.
    clock.set(at(2026, 12, 11, 9, 0));
    EXPECT_EQ(book._defaultEntryDate, "2026-12-10");
}

TEST_F(DailyBookTest, EmptyBookOffersOnlyTheCurrentWeekAndMonthAndTotalsZero)
{
    for (int tab : {0, 1, 2}) {
        SCOPED_TRACE(tab);
        book._selectedTabIndex = tab;
        EXPECT_TRUE(book._getFilteredData().isEmpty());
        EXPECT_EQ(book.viewTotal(), 0.0);
        EXPECT_EQ(book.viewTotalText(), "0");
    }
    EXPECT_EQ(book._getLatestWeekWithData(), at(2026, 12, 10, 15, 45));
    EXPECT_EQ(labelsOf(book._getWeekOptions()), QStringList{"Dec 07 - Dec 13, 2026"});
    EXPECT_EQ(labelsOf(book._getMonthOptions()), QStringList{"December 2026"});
    EXPECT_EQ(book.todaysSpendingText(), "Rs 0.00");
    EXPECT_EQ(book.dayTotal("2026-12-10"), 0);
}

TEST_F(DailyBookTest, NewItemsGoFirstAndNewDatesLast)
{
    book.addItem("2026-12-09", item(10, "Bread"));
    book.addItem("2026-12-01", item(20, "Milk"));
    book.addItem("2026-12-09", item(30, "Eggs"));

    EXPECT_EQ(book._dailyItems.keys(), (QStringList{"2026-12-09", "2026-12-01"}));
    const auto items = *book._dailyItems.value("2026-12-09");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].itemName, "Eggs");
    EXPECT_EQ(items[1].itemName, "Bread");

    // Removing a date keeps the others reachable in their order.
    book.addItem("2026-12-05", item(5));
    EXPECT_TRUE(book._dailyItems.remove("2026-12-09"));
    EXPECT_EQ(book._dailyItems.keys(), (QStringList{"2026-12-01", "2026-12-05"}));
    EXPECT_EQ(book.dayTotal("2026-12-05"), 5);
    EXPECT_EQ(book._dailyItems.dateOf("2026-12-05"), QDate(2026, 12, 5));
}

TEST_F(DailyBookTest, ViewsShareTheirItemListsWithTheBook)
{
    fill({{"2026-12-08", 100}, {"2026-11-02", 50}});

    book._selectedTabIndex = DailyBook::AllTab;
    EXPECT_EQ(book._getFilteredData().value("2026-11-02"), book._dailyItems.value("2026-11-02"));

    book._selectedTabIndex = DailyBook::WeeklyTab;
    auto weekly = book._getFilteredData().value("2026-12-08");
    ASSERT_TRUE(weekly);
    weekly->front().price = 7;
    weekly->push_back(item(3));
    EXPECT_EQ(book.dayTotal("2026-12-08"), 10);

    book._selectedTabIndex = DailyBook::MonthlyTab;
    EXPECT_EQ(book._getFilteredData().value("2026-12-08"), book._dailyItems.value("2026-12-08"));
}

TEST_F(DailyBookTest, SundayBelongsToTheWeekThatBeganTheMondayBefore)
{
    // Every moment of the week of 7 Dec 2026 names that week, Sunday night included.
    for (const QDateTime &now :
         {at(2026, 12, 7, 0, 0), at(2026, 12, 9, 12, 0), at(2026, 12, 13, 0, 0), at(2026, 12, 13, 23, 59)}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        clock.set(now);
        EXPECT_EQ(book._getWeekRange(), "07 Dec - 13 Dec 2026");
        EXPECT_EQ(book._getWeekOptions().front().date, at(2026, 12, 7, 0, 0));
    }
    clock.set(at(2026, 12, 14, 0, 0));
    EXPECT_EQ(book._getWeekRange(), "14 Dec - 20 Dec 2026");

    // A book whose newest date is a Sunday shows that Sunday's week.
    fill({{"2026-11-29", 5}, {"2026-11-20", 5}});
    EXPECT_EQ(book._getLatestWeekWithData(), at(2026, 11, 23, 0, 0));
    EXPECT_EQ(book._getWeeklyData().keys(), QStringList{"2026-11-29"});
}

TEST_F(DailyBookTest, WeeklyViewFollowsTheSelectedWeekElseTheNewestDate)
{
    fill({{"2026-11-30", 1},
          {"2026-12-06", 2},
          {"2026-12-07", 4},
          {"2026-12-13", 8},
          {"2026-12-14", 16},
          {"2026-12-09", -1}});

    // Unselected: the week of the newest date (14 Dec), not the current one.
    EXPECT_EQ(book._getWeeklyData().keys(), QStringList{"2026-12-14"});

    // Any instant in the week selects it; the empty-list date is part of the view.
    book._selectedWeek = at(2026, 12, 11, 18, 30);
    book._selectedTabIndex = DailyBook::WeeklyTab;
    EXPECT_EQ(book._getFilteredData().keys(), (QStringList{"2026-12-07", "2026-12-13", "2026-12-09"}));
    EXPECT_EQ(book.viewTotal(), 12.0);

    ASSERT_EQ(console.matching("Weekly Data Debug:").size(), 3); // one block per weekly computation
    EXPECT_TRUE(console.contains("Week start: 2026-12-07 00:00:00.000"));
    EXPECT_TRUE(console.contains("Week end: 2026-12-13 00:00:00.000"));
    EXPECT_TRUE(console.contains("Filtered dates: [2026-12-07, 2026-12-13, 2026-12-09]"));
}

TEST_F(DailyBookTest, MonthlyViewRunsFromTheFirstToTheLastDayOfTheMonth)
{
    struct Case {
        QDateTime selected;
        QStringList expected;
    };
    fill({{"2027-01-01", 1},
          {"2026-12-31", 2},
          {"2026-11-30", 4},
          {"2026-12-01", 8},
          {"2026-12-15", -1},
          {"2027-02-28", 16},
          {"2027-03-01", 32}});
    const Case cases[] = {
        {at(2026, 12, 31, 23, 59), {"2026-12-31", "2026-12-01", "2026-12-15"}},
        {at(2026, 11, 1, 0, 0), {"2026-11-30"}},
        {at(2027, 2, 14), {"2027-02-28"}},
        {at(2027, 1, 31), {"2027-01-01"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.toString(Qt::ISODate).toStdString());
        book._selectedMonth = c.selected;
        EXPECT_EQ(book._getMonthlyData().keys(), c.expected);
    }
    // Unset means the current month.
    book._selectedMonth.reset();
    EXPECT_EQ(book._getMonthlyData().keys(), (QStringList{"2026-12-31", "2026-12-01", "2026-12-15"}));
}

TEST_F(DailyBookTest, WeekOptionsOnePerWeekWithItemsNewestFirst)
{
    fill({{"2027-01-02", 5},   // Saturday of the week across the year end
          {"2026-12-28", 5},   // its Monday: the same week once
          {"2026-11-17", 5},   // Tuesday
          {"2026-11-22", 5},   // Sunday of the same week
          {"2026-10-05", -1},  // an empty list adds no week of its own
          {"not-a-date", 5}}); // skipped
    const auto options = book._getWeekOptions();
    EXPECT_EQ(labelsOf(options),
              (QStringList{"Dec 28 - Jan 03, 2027", "Dec 07 - Dec 13, 2026", "Nov 16 - Nov 22, 2026"}));
    EXPECT_EQ(options[0].date, at(2026, 12, 28, 0, 0));
    EXPECT_EQ(options[0].value, utc("2026-12-27T23:00:00Z").toMSecsSinceEpoch());

    const auto months = book._getMonthOptions();
    EXPECT_EQ(labelsOf(months), (QStringList{"January 2027", "December 2026", "November 2026"}));
    EXPECT_EQ(months[2].value, utc("2026-10-31T23:00:00Z").toMSecsSinceEpoch());
}

TEST_F(DailyBookTest, LabelsAndOrderByDaysAgo)
{
    struct Case {
        const char *key;
        const char *label;
    };
    // Now is Thursday 10 Dec 2026, 15:45.
    const Case cases[] = {
        {"2026-12-12", "Saturday"}, // two days ahead
        {"2026-12-11", "Today"},    // one day ahead counts as today
        {"2026-12-10", "Today"},      {"2026-12-09", "Yesterday"},
        {"2026-12-08", "Tuesday"},    {"2026-12-04", "Friday"}, // six days ago
        {"2026-12-03", "03-12-2026"},                           // seven days ago
        {"2025-01-01", "01-01-2025"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(book._getFormattedDate(QString::fromLatin1(c.key)), c.label);
    }

    // Today and tomorrow keep their input order; the rest read newest first, with dates two or more
    // days ahead among the 2-to-6-day group.
    const QStringList keys{"2026-12-03", "2026-12-08", "2026-12-11", "2025-01-01",
                           "2026-12-09", "2026-12-12", "2026-12-10", "2026-12-04"};
    EXPECT_EQ(book._sortDates(keys),
              (QStringList{"2026-12-11", "2026-12-10", "2026-12-09", "2026-12-12", "2026-12-08", "2026-12-04",
                           "2026-12-03", "2025-01-01"}));

    // At midnight sharp tomorrow is a full day ahead and no longer today.
    clock.set(at(2026, 12, 10, 0, 0));
    EXPECT_EQ(book._getFormattedDate("2026-12-11"), "Friday");
}

TEST_F(DailyBookTest, ViewAllGoesBackToTheCurrentWeekAndMonth)
{
    clock.set(at(2026, 12, 13, 15, 45)); // a Sunday
    book._selectedDate = QDate(2026, 1, 5);
    book._selectedWeek = at(2026, 1, 5, 0, 0);
    book._selectedMonth = at(2026, 1, 1, 0, 0);
    book.viewAll();
    EXPECT_FALSE(book._selectedDate);
    EXPECT_EQ(book._selectedWeek, at(2026, 12, 7, 15, 45));
    EXPECT_EQ(book._selectedMonth, at(2026, 12, 13, 15, 45));
    EXPECT_EQ(book._getMonthRange(), "December 2026");
}

TEST_F(DailyBookTest, Totals)
{
    fill({{"2026-12-10", 1000}, {"2026-12-10", 250}, {"2026-12-01", -1}, {"2025-06-01", 40}});
    book.addItem("2026-12-01", item(-5)); // a refund
    EXPECT_EQ(book.dayTotal("2026-12-10"), 1250);
    EXPECT_EQ(book.dayTotalText("2026-12-10"), "1250");
    EXPECT_EQ(book.todaysSpendingText(), "Rs 1,250.00");
    EXPECT_EQ(book.viewTotalText(), "1285"); // the "All" view covers every date
    book._selectedTabIndex = DailyBook::MonthlyTab;
    EXPECT_EQ(book.viewTotal(), 1245.0);

    // Beyond the amount limit a stored price counts 0, so two of them cannot wrap round to -2.
    const qint64 max = std::numeric_limits<qint64>::max();
    book.addItem("2026-01-01", item(max));
    book.addItem("2026-01-01", item(max));
    book.addItem("2026-01-01", item(7));
    EXPECT_EQ(book.dayTotal("2026-01-01"), 7);
}

// The console's summary of the book stays one short line however large the book grows.
TEST_F(DailyBookTest, SummaryTextIsBoundedByTheDatesAtEachEnd)
{
    EXPECT_EQ(DayMap().summaryText(), "{0 dates, 0 items}");
    fill({{"2026-12-01", 5}, {"2026-12-01", 6}, {"2026-12-02", 7}});
    book._dailyItems.insert("2026-12-03");
    EXPECT_EQ(book._dailyItems.summaryText(),
              "{3 dates, 3 items: 2026-12-01 (2 items), 2026-12-02 (1 item), 2026-12-03 (0 items)}");
    for (int day = 4; day <= 28; ++day)
        book.addItem(QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0')), item(1));
    EXPECT_EQ(book._dailyItems.summaryText(2),
              "{28 dates, 28 items: 2026-12-01 (2 items), 2026-12-02 (1 item), ..., 2026-12-27 (1 item), "
              "2026-12-28 (1 item)}");
    book._dailyItems.remove("2026-12-28");
    book._dailyItems.remove("2026-12-27");
    for (int day = 6; day <= 26; ++day)
        book._dailyItems.remove(QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0')));
    // Five dates with two at each end: all shown, nothing elided.
    EXPECT_EQ(book._dailyItems.summaryText(2).count(QStringLiteral(" (")), 5);
}

TEST_F(DailyBookTest, KeysThatAreNotDatesAreSkippedOrListedLast)
{
    fill({{"2026-12-01", 5}, {"junk", 5}});
    EXPECT_EQ(book._getLatestWeekWithData(), at(2026, 11, 30, 0, 0));
    EXPECT_EQ(book._sortDates({"junk", "2026-12-01"}), (QStringList{"2026-12-01", "junk"}));
    EXPECT_EQ(book._getFormattedDate("junk"), "junk");
    book._selectedTabIndex = DailyBook::MonthlyTab;
    EXPECT_EQ(book._getFilteredData().keys(), QStringList{"2026-12-01"});
}

// Across daylight-saving changes a day is a calendar day: 24-hour steps would put a date into two
// weeks or months and mislabel yesterday or today for an hour.
TEST_F(DailyBookTest, DaylightSavingChangesKeepWeeksMonthsAndLabelsOnTheCalendar)
{
    // Berlin springs forward on Sunday 29 Mar 2026 and on Sunday 31 Mar 2024, and falls back on
    // Sunday 25 Oct 2026.
    fill({{"2026-03-22", 1},
          {"2026-03-23", 1},
          {"2026-03-29", 1},
          {"2026-03-30", 1},
          {"2024-03-31", 1},
          {"2024-04-01", 1},
          {"2026-10-25", 1},
          {"2026-10-26", 1}});

    book._selectedWeek = at(2026, 3, 30, 0, 0);
    EXPECT_EQ(book._getWeeklyData().keys(), QStringList{"2026-03-30"});
    book._selectedWeek = at(2026, 3, 29, 12, 0);
    EXPECT_EQ(book._getWeeklyData().keys(), (QStringList{"2026-03-23", "2026-03-29"}));
    book._selectedWeek = at(2026, 10, 26, 0, 0);
    EXPECT_EQ(book._getWeeklyData().keys(), QStringList{"2026-10-26"});

    book._selectedMonth = at(2024, 3, 1);
    EXPECT_EQ(book._getMonthlyData().keys(), QStringList{"2024-03-31"});
    book._selectedMonth = at(2024, 4, 1);
    EXPECT_EQ(book._getMonthlyData().keys(), QStringList{"2024-04-01"});

    // Midnights on either side of a change carry their own offsets.
    clock.set(at(2026, 3, 31));
    const auto weeks = book._getWeekOptions();
    ASSERT_GE(weeks.size(), 4);
    EXPECT_EQ(weeks[0].value, utc("2026-10-25T23:00:00Z").toMSecsSinceEpoch());
    EXPECT_EQ(weeks[1].value, utc("2026-10-18T22:00:00Z").toMSecsSinceEpoch());
    EXPECT_EQ(weeks[2].value, utc("2026-03-29T22:00:00Z").toMSecsSinceEpoch());
    EXPECT_EQ(weeks[2].label, "Mar 30 - Apr 05, 2026");
    EXPECT_EQ(weeks[3].value, utc("2026-03-22T23:00:00Z").toMSecsSinceEpoch());

    struct Case {
        QByteArray zone;
        int y, mo, d, h, mi; // now, local
        const char *key;
        const char *label;
    };
    const Case cases[] = {
        {"Europe/Berlin", 2026, 3, 30, 0, 30, "2026-03-29", "Yesterday"},
        {"Europe/Berlin", 2026, 3, 30, 0, 30, "2026-03-30", "Today"},
        {"Europe/Berlin", 2026, 4, 5, 0, 30, "2026-03-29", "29-03-2026"},
        {"Europe/Berlin", 2026, 10, 25, 23, 30, "2026-10-25", "Today"},
        {"Europe/Berlin", 2026, 10, 25, 23, 30, "2026-10-24", "Yesterday"},
        {"Europe/Berlin", 2026, 10, 31, 23, 30, "2026-10-25", "Sunday"},
        // Sao Paulo skipped the midnight of Sunday 4 Nov 2018.
        {"America/Sao_Paulo", 2018, 11, 5, 0, 30, "2018-11-04", "Yesterday"},
        {"America/Sao_Paulo", 2018, 11, 11, 0, 30, "2018-11-04", "04-11-2018"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone.toStdString() + " " + c.key);
        ZoneGuard caseZone(c.zone);
        clock.set(at(c.y, c.mo, c.d, c.h, c.mi));
        EXPECT_EQ(book._getFormattedDate(QString::fromLatin1(c.key)), c.label);
    }

    ZoneGuard saoPaulo("America/Sao_Paulo");
    DailyBook brazil;
    brazil.addItem("2018-11-04", item(1));
    brazil.addItem("2018-11-05", item(1));
    brazil._selectedWeek = at(2018, 11, 4, 12, 0);
    EXPECT_EQ(brazil._getWeeklyData().keys(), QStringList{"2018-11-04"});
    EXPECT_EQ(brazil._getLatestWeekWithData(), at(2018, 11, 5, 0, 0));
}
