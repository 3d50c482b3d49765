/*
 * Builds cash-book statements as PDF, reads their text back and compares totals, row order, page
 * breaks and file names with small books whose results can be worked out by hand. The fixture pins
 * the time zone and the clock, so printed dates and file names do not depend on the machine. Most
 * tests fill a CashBook, hand it to produce() and search the pages ReadPdf extracts; the last goes
 * through the command-line parser and a temporary data folder. A statement prints the book's
 * current view, so entries and view mode must be settled before it is produced.
 */
#include "reports/cashbook_statement.h"
#include "reports/report_command.h"

#include "pdf_reading.h"
#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Reports;

namespace {

QDateTime at(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

Json entry(const char *date, double amount, const char *type, const char *remark)
{
    return Json{{"date", date}, {"remark", remark}, {"amount", amount}, {"type", type}};
}

class CashbookStatementTest : public ::testing::Test {
protected:
    // Takes the book by value, so moving it into the generator leaves the caller's copy usable. A
    // missing report is recorded with the generator's message and then thrown, because the return
    // below cannot dereference an absent document.
    ReportDocument produce(CashBook book)
    {
        ReportResult result = run(generateCashbookStatement(std::move(book)));
        EXPECT_TRUE(result.report) << result.noDataMessage.toStdString();
        if (!result.report)
            throw std::runtime_error("no document");
        if (!qEnvironmentVariableIsEmpty("TALLOVAN_DUMP_PDF")) {
            QFile f(qEnvironmentVariable("TALLOVAN_DUMP_PDF") + QLatin1Char('/') + result.report->fileName);
            f.open(QIODevice::WriteOnly);
            f.write(result.report->bytes());
        }
        return *result.report;
    }

    // Declaration order matters: the zone is set before at() builds the clock's local time, and
    // scopedClock is constructed after the clock it is given and destroyed before it.
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{at(2025, 3, 20, 9, 30)};
    ScopedClock scopedClock{clock};
    ConsoleCapture console;
};

} // namespace

TEST_F(CashbookStatementTest, MonthReadsBackWithItsRowsAndTotals)
{
    CashBook book(at(2025, 3, 20));
    // Credit is 1000; debit is 1500 + 12.5 = 1512.5, because the unknown type "refund" counts as a
    // debit; net is 1000 - 1512.5 = -512.5. The February amount is large, so letting it in would
    // plainly upset the credit and the net.
    book.setEntries(Json::array({entry("2025-03-12T18:00:00.000", 1500, "debit", "Rent"),
                                 entry("2025-03-06T08:00:00.000", 12.5, "refund", "Odd type"),
                                 entry("2025-03-05T10:00:00.000", 1000, "credit", "Cash In"),
                                 entry("2025-02-05T10:00:00.000", 99999, "credit", "February")}));
    const ReportDocument doc = produce(book);
    EXPECT_EQ(doc.fileName, "Cashbook_Statement_Mar_2025.pdf");
    ReadPdf pdf(doc.bytes());
    ASSERT_EQ(pdf.pageCount(), 1);
    const QString text = pdf.all();
    for (const char *expected :
         {"Tallovan", "Cashbook Statement (Monthly: Mar 2025)", "1 Mar 2025 \u2013 31 Mar 2025", "Date: 20-03-2025",
          "Total Credit", "Rs. 1,000", "Total Debit", "Rs. 1,512.5", "Net Balance", "Rs. -512.5", "Date",
          "Remark/Description", "Credit (+)", "Debit (-)", "05/03/25", "12/03/25"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("February"));
    // Rows in the view's order; the credit's debit cell and the debits' credit cells are empty.
    const qsizetype rent = text.indexOf("Rent"), odd = text.indexOf("Odd type"), in = text.lastIndexOf("Cash In");
    EXPECT_LT(rent, odd);
    EXPECT_LT(odd, in);
    EXPECT_TRUE(text.mid(in).contains("1,000"));
}

TEST_F(CashbookStatementTest, SubtitleAndFileNameFollowTheViewAndReferenceDate)
{
    struct Case {
        CashBook::ViewMode mode;
        const char *subtitle;
    };
    const Case cases[] = {{CashBook::ViewMode::Monthly, "Cashbook Statement (Monthly: Mar 2025)"},
                          {CashBook::ViewMode::Yearly, "Cashbook Statement (Yearly: 2025)"},
                          {CashBook::ViewMode::All, "Cashbook Statement"}};
    for (const auto &c : cases) {
        CashBook book(at(2025, 3, 2));
        book._viewMode = c.mode;
        EXPECT_EQ(cashbookStatementSubtitle(book), c.subtitle);
    }
    EXPECT_EQ(cashbookStatementFileName(at(2025, 3, 2)), "Cashbook_Statement_Mar_2025.pdf");
    EXPECT_EQ(statementNumber(1500), "1,500");
    EXPECT_EQ(statementNumber(12.5), "12.5");
    // At most three decimals and no padding: 0.1234 loses its last digit, while 12.5 stays as it
    // is.
    EXPECT_EQ(statementNumber(0.1234), "0.123");
    EXPECT_EQ(statementNumber(-500), "-500");

    CashBook all(at(2025, 3, 2));
    // Neither entry lies in the book's month, March 2025, so they count once the view is All: 1000
    // - 1500 = -500.
    all.setEntries(Json::array(
        {entry("2023-01-01T10:00:00.000", 1000, "credit", "c"), entry("2024-01-01T10:00:00.000", 1500, "debit", "d")}));
    all.setViewMode(CashBook::ViewMode::All);
    const ReportDocument doc = produce(all);
    EXPECT_EQ(doc.fileName, "Cashbook_Statement_Mar_2025.pdf");
    const QString text = ReadPdf(doc.bytes()).all();
    EXPECT_TRUE(text.contains("Rs. -500"));
    // The end date is the fixture clock's day, 20 March, not the book's reference date of 2 March.
    EXPECT_TRUE(text.contains("All transactions to 20 Mar 2025")) << text.toStdString();
    EXPECT_FALSE(text.contains("(Monthly")) << text.toStdString();
}

TEST_F(CashbookStatementTest, LongStatementRunsOverPagesAndEmptyViewHasNone)
{
    CashBook book(at(2025, 3, 20));
    Json entries = Json::array();
    // The 400 entries share one date; amounts run from 10 to 409, a row's number plus 9. The
    // temporary from toUtf8() lives until the push_back statement ends, long enough for entry() to
    // read it.
    for (int i = 0; i < 400; ++i)
        entries.push_back(entry("2025-03-05T10:00:00.000", 10 + i, i % 2 ? "credit" : "debit",
                                QStringLiteral("Row %1").arg(i + 1).toUtf8().constData()));
    book.setEntries(entries);
    ReadPdf pdf(produce(book).bytes());
    EXPECT_GE(pdf.pageCount(), 4);
    EXPECT_TRUE(pdf.pages[0].contains("Remark/Description"));
    EXPECT_TRUE(pdf.pages[0].contains("Row 20"));
    EXPECT_FALSE(pdf.pages[0].contains("Row 400"));
    // The reader may give a later page's text a character per line: compare without white space.
    const auto bare = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    EXPECT_TRUE(bare(pdf.pages.last()).contains("Row400"));
    EXPECT_TRUE(bare(pdf.pages.last()).contains("409")); // the last row's amount

    CashBook empty(at(2025, 3, 20));
    empty.setEntries(entries);
    // The book starts in the monthly view, so one step moves it from March to April, where none of
    // the 400 entries lie. The book is not empty, but its view is.
    empty._nextDate();
    const ReportResult none = run(generateCashbookStatement(empty));
    EXPECT_FALSE(none.report);
    EXPECT_EQ(none.noDataMessage, "No transactions to export");
}

// A year of three movements a day prints on as many pages as it needs; every further page opens
// with the header row; a 140-character remark wraps in its own column while dates and amounts
// stay whole; the last page holds at least two rows.
TEST_F(CashbookStatementTest, AYearRunsOverTwentyPagesWithItsHeaderOnEachAndDatesAndAmountsWhole)
{
    CashBook book(at(2025, 12, 31));
    // Set before setEntries(), so the entries are filtered by year; the monthly view would keep
    // December alone and fail the size check below.
    book._viewMode = CashBook::ViewMode::Yearly;
    const std::string longRemark = std::string("Paid the plumber for the kitchen sink, the bathroom tap and the "
                                               "long pipe under the stairs; receipt kept in the blue folder ")
                                       .append(140, '.')
                                       .substr(0, 140);
    Json entries = Json::array();
    const int count = 1000;
    for (int i = 0; i < count; ++i) {
        // -i / 3 means (-i) / 3 and rounds toward zero, giving three entries a day: i = 0, 1, 2
        // fall on 31 December, 3 to 5 on the 30th. The last, i = 999, goes back 333 days to 1
        // February, still inside the year.
        const QDate day = QDate(2025, 12, 31).addDays(-i / 3);
        const std::string date = day.toString(Qt::ISODate).toStdString() + "T10:00:00.000";
        const std::string remark = i % 100 == 1 ? longRemark : QStringLiteral("Row %1").arg(i + 1).toStdString();
        entries.push_back(entry(date.c_str(), i % 10 ? 10 + i : 12345.678, i % 2 ? "credit" : "debit", remark.c_str()));
    }
    book.setEntries(entries);
    ASSERT_EQ(book._filteredTransactions.size(), size_t(count));
    ReadPdf pdf(produce(book).bytes());
    ASSERT_GT(pdf.pageCount(), 20);

    const QString all = pdf.all();
    // i divisible by 10 gives 100 rows with this amount; i = 1, 101, ... 901 gives the ten long
    // remarks counted below.
    EXPECT_EQ(all.count("12,345.678"), count / 10);
    EXPECT_EQ(all.count("31/12/25"), 3);
    EXPECT_EQ(all.count("Paid the plumber"), count / 100);
    // A date or an amount broken over two lines would show white space inside it, as in "31/12/
    // 25" or "12,345. 678".
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\s+\\d\\d"))));
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\d,\\d{3}\\.\\s+\\d"))));
    const QRegularExpression row(QStringLiteral("\\bRow \\d+\\b"));
    for (int p = 1; p < pdf.pageCount(); ++p) {
        EXPECT_TRUE(pdf.pages[p].simplified().startsWith("Date Remark/Description Credit (+) Debit (-)"))
            << "page " << p + 1 << ": " << pdf.pages[p].left(60).toStdString();
    }
    EXPECT_GE(pdf.pages.last().count(row), 2);
    EXPECT_TRUE(pdf.pages.last().contains(QStringLiteral("Row %1").arg(count)));
}

// The command line's cash-book statement: written and named, or refused when the view is empty.
TEST_F(CashbookStatementTest, ReportCommandWritesTheAskedView)
{
    TempLocations locations;
    writeFile(
        locations.path("cashbook/main.json"),
        documentText(Json{{"entries", Json::array({entry("2025-03-05T10:00:00.000", 1500, "credit", "Cash In")})}}));
    // Parses and runs one command line with the temporary data folder as working directory. Lines
    // are appended to the caller's lists, so a list must be cleared before a later run is
    // compared.
    auto runLine = [&](const QStringList &args, QStringList &out, QStringList &err) {
        const CommandLine cl = CommandLine::parse(args);
        EXPECT_TRUE(cl.error.isEmpty()) << cl.error.toStdString();
        const CommandOutput output{[&](const QString &l) { out << l; }, [&](const QString &l) { err << l; }, {}};
        return runReportCommandNow(cl.report, locations.data.path(), output);
    };
    QStringList out, err;
    EXPECT_EQ(runLine({"report", "cashbook", "monthly", "2025-03", "-o", "X.pdf"}, out, err), 0);
    EXPECT_EQ(out, QStringList{QDir::toNativeSeparators(locations.data.path() + "/X.pdf")});
    EXPECT_TRUE(ReadPdf(readFile(locations.data.path() + "/X.pdf")).all().contains("05/03/25"));

    out.clear();
    EXPECT_EQ(runLine({"report", "cashbook", "monthly", "2025-04"}, out, err), 1);
    // err was not cleared after the first run, so this exact comparison also shows that the
    // successful report wrote nothing there.
    EXPECT_EQ(err, QStringList{"No transactions to export"});
    EXPECT_TRUE(out.isEmpty());

    err.clear();
    EXPECT_EQ(runLine({"report", "cashbook", "yearly", "2025"}, out, err), 0);
    EXPECT_EQ(out, QStringList{QDir::toNativeSeparators(locations.data.path() + "/Cashbook_Statement_Mar_2025.pdf")});

    // One reason for refusal in each: an unknown view, a year without four digits, a month 13, and
    // a period after "all", which takes none.
    for (const QStringList &bad :
         {QStringList{"report", "cashbook", "weekly"}, QStringList{"report", "cashbook", "yearly", "25"},
          QStringList{"report", "cashbook", "monthly", "2025-13"}, QStringList{"report", "cashbook", "all", "2025"}})
        EXPECT_FALSE(CommandLine::parse(bad).error.isEmpty()) << bad.join(' ').toStdString();
    EXPECT_EQ(CommandLine::parse({"--open", "cashbook"}).openScreen, "cashbook");
    EXPECT_FALSE(CommandLine::parse({"--open", "nowhere"}).error.isEmpty());
}
