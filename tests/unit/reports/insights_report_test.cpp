/*
 * Checks the insights report from the command line to the finished PDF. A fixture lays a small
 * book on disk, runs the parsed command against it and looks for sentences in the text read back
 * from the PDF. The clock is pinned because the default period and the days behind the daily
 * average depend on today. The expected figures are sums over the records written in SetUp, so
 * changing one record there shifts expectations in several tests. Period parsing, file names and
 * change texts are checked directly, without the book.
 */
#include "reports/insights_report.h"
#include "reports/report_command.h"

#include "pdf_reading.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace Reports;

namespace {

// Builds the JSON text of one day's record. Every item gets the same time, as the expectations
// here look only at names, counts and prices. Callers pass the same key that names the file.
QByteArray day(const char *key, std::initializer_list<std::pair<const char *, int>> items)
{
    Json list = Json::array();
    for (const auto &[name, price] : items)
        list.push_back(Json{{"itemName", name}, {"price", price}, {"time", "09:05 PM"}});
    return documentText(Json{{"date", key}, {"items", list}});
}

Json cash(const char *date, double amount, const char *type)
{
    return Json{{"date", date}, {"remark", "r"}, {"amount", amount}, {"type", type}};
}

// A book on disk: November and December 2026 spent, October left empty, a cash book that began the
// year before. The clock stands on 16 Dec 2026.
class InsightsReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowsFileStorage::initializeNow();
        writeFile(at.path("entries/2026-11-10.json"), day("2026-11-10", {{"Rent", 500}, {"Tea", 100}}));
        writeFile(at.path("entries/2026-12-01.json"), day("2026-12-01", {{"Milk", 120}, {"Rent", 500}}));
        // These two and the Milk of 1 December differ only in case, a leading space and a full
        // stop, so they must be counted as one item: 120 + 30 + 22 = 172.
        writeFile(at.path("entries/2026-12-14.json"), day("2026-12-14", {{"milk.", 30}, {" MILK", 22}}));
        // Must stay out of every 2026 total; it enters only as the year before, where 1,272
        // against 9,999 gives -87 %.
        writeFile(at.path("entries/2025-12-31.json"), day("2025-12-31", {{"Tea", 9999}}));
        writeFile(at.path("cashbook/main.json"),
                  documentText(Json{{"entries",
                                     Json::array({cash("2026-12-02T10:00:00.000", 2000, "credit"),
                                                  cash("2026-12-03T10:00:00.000", 450.5, "debit"),
                                                  cash("2025-06-01T10:00:00.000", 1000, "credit")})}}));
    }

    struct Outcome {
        int status = -1;
        QStringList out, err;
        QString text; // the PDF's text when one was written
    };
    // Parses the arguments as the command line would, then forces the output to "-" so that the
    // PDF arrives through the byte callback instead of a file. A run that hands over no bytes
    // leaves text empty, so callers assert the status before they look at the text.
    Outcome report(const QStringList &args)
    {
        Outcome o;
        const CommandLine cl = CommandLine::parse(args);
        EXPECT_TRUE(cl.error.isEmpty()) << cl.error.toStdString();
        QByteArray bytes;
        const CommandOutput output{[&](const QString &l) { o.out << l; },
                                   [&](const QString &l) { o.err << l; },
                                   {},
                                   [&](const QByteArray &b) { bytes = b; }};
        ReportCommand command = cl.report;
        command.output = QStringLiteral("-");
        o.status = runReportCommandNow(command, at.data.path(), output);
        if (!bytes.isEmpty()) {
            ReadPdf pdf(bytes);
            // Runs of white space, line ends included, become one space, which lets an expectation
            // span neighbouring table cells and headings.
            o.text = pdf.all().simplified();
            // Set this variable to an existing folder to look at the PDFs by eye; the period
            // argument, or "now" without one, goes into the file name.
            if (!qEnvironmentVariableIsEmpty("TALLOVAN_DUMP_PDF")) {
                QFile f(qEnvironmentVariable("TALLOVAN_DUMP_PDF") + "/Insights_" + args.value(2, "now") + ".pdf");
                f.open(QIODevice::WriteOnly);
                f.write(bytes);
            }
        }
        return o;
    }

    // Members are destroyed in reverse order, so scopedClock, which is built on clock, must stay
    // declared after it.
    ZoneGuard zone{"Europe/Berlin"};
    TempLocations at;
    FixedClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    ScopedClock scopedClock{clock};
    ConsoleCapture console;
};

} // namespace

TEST_F(InsightsReportTest, TheCurrentMonthWithItsFiguresTopItemsAndCashFlow)
{
    const Outcome o = report({"report", "insights"});
    ASSERT_EQ(o.status, 0) << o.err.join('\n').toStdString();
    const QString &t = o.text;
    EXPECT_TRUE(t.contains("Month: December 2026")) << t.toStdString();
    // 672 over the 16 days so far; November spent 600.
    EXPECT_TRUE(t.contains("Total Rs. 672")) << t.toStdString();
    EXPECT_TRUE(t.contains("Average per day Rs. 42")) << t.toStdString();
    EXPECT_TRUE(t.contains("+12 % on November")) << t.toStdString();
    // Months without spending count in the divisor: (600 + 672) / 12 = 106.
    EXPECT_TRUE(t.contains("the average of the 12 months, Rs. 106 a month")) << t.toStdString();
    // Rent 500, then the three spellings of milk as one group under the newest of the tied ones.
    EXPECT_TRUE(t.contains("Item Count Total Share Rent 1 Rs. 500 74.4 % milk. 3 Rs. 172 25.6 %")) << t.toStdString();
    // The last figure is a running balance that includes earlier years: 1,000 from June 2025 +
    // 2,000 - 450.5 = 2,549.5.
    EXPECT_TRUE(t.contains("December Rs. 2,000 Rs. 450.5 Rs. 2,549.5")) << t.toStdString();
    // A month without transactions still shows the balance carried into it.
    EXPECT_TRUE(t.contains("November Rs. 0 Rs. 0 Rs. 1,000")) << t.toStdString();
}

TEST_F(InsightsReportTest, EmptyPeriodsSaySoInASentence)
{
    // October lies in a year that has spending, so this shows that the sentence depends on the
    // chosen month alone.
    const Outcome month = report({"report", "insights", "2026-10"});
    ASSERT_EQ(month.status, 0) << month.err.join('\n').toStdString();
    EXPECT_TRUE(month.text.contains("No spending in October 2026.")) << month.text.toStdString();
    EXPECT_TRUE(month.text.contains("No items in October 2026.")) << month.text.toStdString();

    const Outcome year = report({"report", "insights", "2020"});
    ASSERT_EQ(year.status, 0);
    EXPECT_TRUE(year.text.contains("No spending in 2020. Top items No items in 2020. Cash book 2020 No "
                                   "cash-book transactions in 2020."))
        << year.text.toStdString();
}

TEST_F(InsightsReportTest, AYearHasItsMonthsTopItemsAndTheChangeOnTheYearBefore)
{
    const Outcome o = report({"report", "insights", "2026"});
    ASSERT_EQ(o.status, 0) << o.err.join('\n').toStdString();
    EXPECT_TRUE(o.text.contains("Year: 2026")) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains("Total Rs. 1,272")) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains("-87 % on 2025")) << o.text.toStdString();
    // Rent is summed over both months: 1,000 of 1,272 is 78.6 %.
    EXPECT_TRUE(o.text.contains("Rent 2 Rs. 1,000 78.6 %")) << o.text.toStdString();
}

TEST(InsightsReportTexts, PeriodsFileNamesAndChanges)
{
    FixedClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    ScopedClock scopedClock{clock};
    struct Case {
        const char *text;
        // The pair is year and month, with month 0 for a whole year; nullopt means the text must
        // be refused.
        std::optional<std::pair<int, int>> period;
        const char *file;
    } cases[] = {
        {"", std::pair{2026, 12}, "Insights_Dec_2026.pdf"},
        {"2025-02", std::pair{2025, 2}, "Insights_Feb_2025.pdf"},
        {"2025", std::pair{2025, 0}, "Insights_2025.pdf"},
        {"2026-13", std::nullopt, ""},
        {"abc", std::nullopt, ""},
        {"2025-2", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        const auto p = InsightsPeriod::fromText(c.text);
        // Stops the test on a mismatch, because c.period is dereferenced below once p holds a
        // value.
        ASSERT_EQ(p.has_value(), c.period.has_value()) << c.text;
        if (p) {
            EXPECT_EQ(std::pair(p->year, p->month), *c.period);
            EXPECT_EQ(insightsFileName(*p), c.file);
        }
    }
    EXPECT_EQ(changeText(112, 100, "November"), "+12 % on November");
    EXPECT_EQ(changeText(95, 100, "2025"), "-5 % on 2025");
    EXPECT_EQ(changeText(100, 100, "November"), "0 % on November");
    // With nothing spent before there is no base for a percentage, so a sentence takes its place.
    EXPECT_EQ(changeText(100, 0, "November"), "Nothing spent in November");
}

// The bars are painted into the page as filled shapes: a month with spending shows the bars'
// colour, an empty one none.
TEST_F(InsightsReportTest, BarsArePaintedOnlyWhereThereIsSpending)
{
    // Runs the report and counts the pixels of the first page, drawn at half size, that have
    // exactly the bars' colour. Blended pixels at a bar's edge do not match, so the count is a
    // little below the painted area.
    auto barPixels = [&](const QStringList &args) {
        const CommandLine cl = CommandLine::parse(args);
        QByteArray bytes;
        const CommandOutput output{
            [](const QString &) {}, [](const QString &) {}, {}, [&](const QByteArray &b) { bytes = b; }};
        ReportCommand command = cl.report;
        command.output = QStringLiteral("-");
        runReportCommandNow(command, at.data.path(), output);
        ReadPdf pdf(bytes);
        const QImage page = pdf.render(0, 0.5);
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += page.pixelColor(x, y) == QColor(0x9F, 0xA8, 0xDA);
        return n;
    };
    // The limit is deliberately loose: it proves that bars are there without fixing their size.
    EXPECT_GT(barPixels({"report", "insights", "2026-12"}), 50);
    EXPECT_EQ(barPixels({"report", "insights", "2020"}), 0);
}
