#include "books/book_totals.h"
#include "core/command_line.h"
#include "fakes/in_memory_notifications.h"
#include "reports/expense_receipts.h"
#include "reports/report_command.h"
#include "services/monthly_budget.h"
#include "services/notification_service.h"
#include "services/windows_file_storage.h"
#include "ui/insights/book_insights.h"
#include "ui/insights/insights_state.h"
#include "ui/main/tallovan_state.h"

#include "../reports/pdf_reading.h"
#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

// One odd book read by every consumer of its totals: prices of 2^63-1 (kept, counting 0) beside
// one at the amount limit, an empty month between two with items, and a month across the end of
// summer time (Berlin, 25 October 2026). Every consumer must tell the same figures.
using namespace Reports;

namespace {

constexpr qint64 Max = std::numeric_limits<qint64>::max();
constexpr qint64 Limit = 1'000'000'000'000;

QByteArray day(const char *key, std::initializer_list<std::pair<const char *, qint64>> items)
{
    Json list = Json::array();
    for (const auto &[name, price] : items)
        list.push_back(Json{{"itemName", name}, {"price", price}, {"time", "09:05 PM"}});
    return documentText(Json{{"date", key}, {"items", list}});
}

class TotalsAgreementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowsFileStorage::initializeNow();
        put("2026-08-15", {{"Rent", 600}});
        // September: nothing.
        put("2026-10-25", {{"Tea", 100}, {"Gold", Max}, {"Big", Limit}}); // the day summer time ends
        put("2026-10-26", {{"Milk", 50}});
        put("2026-10-31", {{"Bread", 7}, {"Gold", Max}});
        NotificationService::setFacility(&notifications);
    }
    void TearDown() override { NotificationService::setFacility(nullptr); }

    void put(const char *key, std::initializer_list<std::pair<const char *, qint64>> items)
    {
        writeFile(at.path(QStringLiteral("entries/%1.json").arg(key)), day(key, items));
    }

    QString pdfText(const ReportDocument &doc) { return ReadPdf(doc.bytes()).all().simplified(); }
    QString receipt(QCoro::Task<Reports::ReportResult> task)
    {
        const Reports::ReportResult result = run(std::move(task));
        EXPECT_TRUE(result.report);
        return result.report ? pdfText(*result.report) : QString();
    }
    QString insightsPdf(const QString &period)
    {
        const CommandLine cl = CommandLine::parse({"report", "insights", period});
        QByteArray bytes;
        const CommandOutput output{
            [](const QString &) {}, [](const QString &) {}, {}, [&](const QByteArray &b) { bytes = b; }};
        ReportCommand command = cl.report;
        command.output = QStringLiteral("-");
        EXPECT_EQ(runReportCommandNow(command, at.data.path(), output), 0);
        return ReadPdf(bytes).all().simplified();
    }
    QString eveningBody()
    {
        const auto schedules = notifications.callsOf(InMemoryNotifications::Kind::Schedule);
        return schedules.empty() ? QString() : schedules.back().body;
    }

    ZoneGuard zone{"Europe/Berlin"};
    TempLocations at;
    FixedClock clock{QDateTime(QDate(2026, 10, 31), QTime(12, 0))};
    ScopedClock scopedClock{clock};
    ConsoleCapture console;
    InMemoryNotifications notifications;
};

} // namespace

TEST_F(TotalsAgreementTest, EveryConsumerTellsTheSameFigures)
{
    const qint64 october = 100 + Limit + 50 + 7;
    const QString octoberText = "1,000,000,000,157";
    // August to October count (the book began in August, September counts as 0): 3 months.
    const QString monthAverage = "333,333,333,586";
    const QString dayAverage = "32,258,064,521"; // October over its 31 days

    TallovanState screen;
    QSignalSpy bars(&screen, &TallovanState::messageRequested);
    run(screen._loadSavedData());
    const DailyBook &book = screen.book();
    ASSERT_EQ(book._dailyItems.size(), 4);

    // The engine itself.
    EXPECT_EQ(BookTotals::ofMonth(book._dailyItems, 2026, 10), october);
    EXPECT_EQ(BookTotals::ofMonth(book._dailyItems, 2026, 9), 0);
    EXPECT_EQ(BookTotals::ofWeek(book._dailyItems, QDate(2026, 10, 28)), 57);
    EXPECT_EQ(BookTotals::ofDate(book._dailyItems, QDate(2026, 10, 25)), 100 + Limit);
    EXPECT_EQ(BookTotals::ofYear(book._dailyItems, 2026), october + 600);

    // The main screen: the tabs' totals, today, the budget's bar, and the bar naming the prices
    // that do not count.
    EXPECT_EQ(book.monthTotal(), october);
    EXPECT_EQ(book.dayTotal("2026-10-25"), 100 + Limit);
    EXPECT_EQ(book.todaysSpendingText(), "Rs 7.00");
    screen.setSelectedTabIndex(DailyBook::MonthlyTab);
    EXPECT_EQ(screen.grandTotal(), "1000000000157");
    screen.setSelectedTabIndex(DailyBook::WeeklyTab); // the newest week: 26 October to 1 November
    EXPECT_EQ(screen.grandTotal(), "57");
    screen.setMonthlyBudget(double(Limit));
    EXPECT_EQ(screen.budgetText(), "Spent " + octoberText + " · 100 % of 1,000,000,000,000");
    EXPECT_TRUE(screen.overBudget());
    QStringList told;
    for (const auto &bar : bars)
        told << bar.at(0).toString();
    EXPECT_TRUE(told.join('\n').contains("2 daily prices are too large to count, kept as stored and counted as 0: "
                                         "9223372036854775807 on 25 Oct 2026"))
        << told.join('\n').toStdString();

    // The insights screen, a month and a year.
    InsightsState insights;
    insights.setBook(screen.insights());
    insights.showMonth(2026, 10);
    EXPECT_EQ(insights.totalText(), octoberText);
    EXPECT_EQ(insights.averageText(), dayAverage);
    EXPECT_EQ(insights.monthAverageText(), "Average " + monthAverage + " a month");
    insights.setYearly(true);
    EXPECT_EQ(insights.totalText(), "1,000,000,000,757");
    EXPECT_EQ(insights.monthAverageText(), "Average " + monthAverage + " a month");

    // The insights report says the same.
    const QString month = insightsPdf("2026-10");
    EXPECT_TRUE(month.contains("Total Rs. " + octoberText)) << month.toStdString();
    EXPECT_TRUE(month.contains("Average per day Rs. " + dayAverage)) << month.toStdString();
    EXPECT_TRUE(month.contains("the average of the 12 months, Rs. " + monthAverage + " a month"))
        << month.toStdString();
    const QString year = insightsPdf("2026");
    EXPECT_TRUE(year.contains("Total Rs. 1,000,000,000,757")) << year.toStdString();
    EXPECT_TRUE(year.contains("Average per month Rs. " + monthAverage)) << year.toStdString();

    // The receipts: no "-2" from the two huge prices, no overflow.
    const QString daily = receipt(Reports::generateDailyReceipt(book, "2026-10-25"));
    EXPECT_TRUE(daily.contains("Grand Total 1000000000100")) << daily.toStdString();
    const QString monthly = receipt(Reports::generateMonthlyReceipt(book));
    EXPECT_TRUE(monthly.contains("Day Total: Rs. 1000000000100")) << monthly.toStdString();
    EXPECT_TRUE(monthly.contains("Rs. 1000000000157")) << monthly.toStdString();
    const QString weekly = receipt(Reports::generateWeeklyReceipt(book));
    EXPECT_TRUE(weekly.contains("Grand Total Rs. 57")) << weekly.toStdString();

    // The evening reminder, from the window's book and from the files (the window closed).
    run(MonthlyBudget::store(Limit));
    run(NotificationService::rescheduleEveningSummaryFrom(book._dailyItems));
    const QString fromBook = eveningBody();
    EXPECT_EQ(fromBook,
              "💰 Today you spent Rs 7.00 in total. Great job tracking your expenses!\n"
              "100 % of this month's budget used");
    run(NotificationService::rescheduleEveningNotificationWithTotal());
    EXPECT_EQ(eveningBody(), fromBook);
}

// The report reads only the months it shows; a book begun long before them still averages over all
// twelve, as the screen does, and one begun last month over the months since.
TEST_F(TotalsAgreementTest, TheReportsMonthlyAverageCountsFromTheBooksFirstDateAsTheScreenDoes)
{
    struct Case {
        const char *name;
        const char *older; // a date before the report's window, or none
        bool withItems;
        QString average;
    };
    const QString ofThree = "333,333,333,586";
    const Case cases[] = {
        {"begun in August", nullptr, false, ofThree},
        {"an older date without items", "2024-01-05", false, ofThree},
        {"begun long before", "2024-01-05", true, "83,333,333,396"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.older) {
            if (c.withItems)
                put(c.older, {{"Old", 5}});
            else
                writeFile(at.path(QStringLiteral("entries/%1.json").arg(c.older)),
                          documentText(Json{{"date", c.older}, {"items", Json::array()}}));
        }
        TallovanState screen;
        run(screen._loadSavedData());
        InsightsState insights;
        insights.setBook(screen.insights());
        insights.showMonth(2026, 10);
        EXPECT_EQ(insights.monthAverageText(), "Average " + c.average + " a month");
        const QString pdf = insightsPdf("2026-10");
        EXPECT_TRUE(pdf.contains("the average of the 12 months, Rs. " + c.average + " a month")) << pdf.toStdString();
    }
}
