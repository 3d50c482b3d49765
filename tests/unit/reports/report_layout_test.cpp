#include "reports/pdf/pdf.h"
#include "reports/report_command.h"
#include "reports/report_layout.h"

#include "pdf_reading.h"
#include "test_support.h"

#include "core/records.h"
#include "services/data_service.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Reports;

TEST(ReportLayout, RightToLeftExactlyForU0600ToU06FF)
{
    const struct {
        const char16_t *text;
        bool rtl;
    } cases[] = {
        {u"چائے", true},          {u"Tea", false},    {u"Tea چائے", true},      {u"12345", false}, {u"", false},
        {u"\u0600", true},        {u"a\u06FF", true}, {u"\u0750\u077F", false}, // Arabic Supplement
        {u"\uFB50\uFEFC", false},                                               // presentation forms
        {u"\u05D0", false},                                                     // Hebrew is not in the range
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(isRightToLeft(text), c.rtl) << text.toStdString();
    }
}

TEST(ReportLayout, WholeAmountsRoundHalvesAwayFromZero)
{
    EXPECT_EQ(wholeAmount(1250.0), "1250");
    EXPECT_EQ(wholeAmount(12.5), "13");
    EXPECT_EQ(wholeAmount(-12.5), "-13");
    EXPECT_EQ(wholeAmount(1234567.0), "1234567"); // no grouping
    // Beyond a 64-bit integer, and the values that are no amounts.
    EXPECT_EQ(wholeAmount(1e19), "10000000000000000000");
    EXPECT_EQ(wholeAmount(-0.4), "0");
    EXPECT_EQ(wholeAmount(std::nan("")), "0");
    EXPECT_EQ(wholeAmount(-std::numeric_limits<double>::infinity()), "0");
}

namespace {
// A block of the given height, for the page flow.
Pdf::WidgetPtr block(double height)
{
    return Pdf::spacer(10, height);
}

Pdf::MultiPage flow(std::function<Pdf::Widgets()> build)
{
    Pdf::MultiPage page;
    page.build = std::move(build);
    page.footer = footer(FooterVariant::A);
    return page;
}

std::shared_ptr<Pdf::Table> rows(int count)
{
    std::vector<Pdf::TableRow> r;
    for (int i = 0; i < count; ++i)
        r.push_back({{Pdf::text(QStringLiteral("row %1").arg(i + 1))}, std::nullopt});
    return Pdf::table(std::move(r), {Pdf::ColumnWidth::share(1)}, Pdf::TableBorder::uniform(0.8));
}
} // namespace

TEST(PdfKit, PageFlowMovesBlocksWholeContinuesTablesAndRefusesWhatCannotFit)
{
    // Two blocks of 500 points: the second does not fit below the first and goes whole to page 2.
    Pdf::Document two;
    two.addPage(flow([] { return Pdf::Widgets{block(500), block(500)}; }));
    EXPECT_EQ(two.pageCount(), 2);

    // A table continues row by row; every row is printed once, in order, with the page footers.
    Pdf::Document table;
    table.addPage(flow([] { return Pdf::Widgets{block(300), rows(120)}; }));
    ReadPdf pdf(table.save());
    ASSERT_GE(pdf.pageCount(), 3);
    qsizetype last = -1;
    int seen = 0;
    for (int p = 0; p < pdf.pageCount(); ++p) {
        // The reader may split this face's words into letters; compare without white space.
        const QString flat = QString(pdf.pages[p]).remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(flat.contains(pageText(p + 1, pdf.pageCount()).remove(QLatin1Char(' '))));
        for (int i = 1; i <= 120; ++i)
            if (flat.contains(QRegularExpression(QStringLiteral("row%1(?!\\d)").arg(i)))) {
                EXPECT_GT(i, last);
                last = i;
                ++seen;
            }
    }
    EXPECT_EQ(seen, 120);

    // A block taller than a page fails when the page is added, and so does a table over more than
    // the kit's default of 20 pages; a report's page flow takes as many as the table needs.
    Pdf::Document tall;
    EXPECT_THROW(tall.addPage(flow([] { return Pdf::Widgets{block(900)}; })), Pdf::LayoutError);
    Pdf::Document many;
    EXPECT_THROW(many.addPage(flow([] { return Pdf::Widgets{rows(1200)}; })), Pdf::LayoutError);
    Pdf::Document twenty;
    EXPECT_NO_THROW(twenty.addPage(flow([] { return Pdf::Widgets{rows(500)}; })));
    EXPECT_LE(twenty.pageCount(), 20);
    Pdf::Document report;
    Pdf::MultiPage unlimited = reportPage(Pdf::Theme{}, footer(FooterVariant::A));
    unlimited.build = [] { return Pdf::Widgets{rows(1200)}; };
    report.addPage(std::move(unlimited));
    EXPECT_GT(report.pageCount(), 20);
}

namespace {
// A table with the header row "HEAD" and the rows "[1]" … "[count]".
std::shared_ptr<Pdf::Table> headedRows(int count)
{
    return Pdf::table(
        count + 1,
        [](qsizetype r) {
            return Pdf::TableRow{{Pdf::text(r == 0 ? QStringLiteral("HEAD") : QStringLiteral("[%1]").arg(r))},
                                 std::nullopt};
        },
        {Pdf::ColumnWidth::share(1)}, Pdf::TableBorder::uniform(0.8), false, 1);
}

// A page's text without white space: the reader may split this face's words into letters.
QString flat(const QString &page)
{
    return QString(page).remove(QRegularExpression(QStringLiteral("\\s")));
}

int rowsOn(const QString &page)
{
    return int(flat(page).count(QRegularExpression(QStringLiteral("\\[\\d+\\]"))));
}
} // namespace

// Wherever the page ends fall, a continued table opens each page with its header row, and
// neither its first nor its last page holds fewer than two rows, nor does the total that follows
// it stand alone.
TEST(PdfKit, ContinuedTablesRepeatTheirHeaderAndKeepTwoRowsBesideEachBreak)
{
    auto layOut = [](int count) {
        Pdf::Document doc;
        doc.addPage(flow([count] {
            return Pdf::Widgets{block(100), headedRows(count), Pdf::keepWithPrevious(Pdf::text("TOTAL"))};
        }));
        return ReadPdf(doc.save());
    };
    // The rows a full page takes, to try the counts that end each table near a page's end.
    const ReadPdf probe = layOut(200);
    const int perPage = rowsOn(probe.pages[1]);
    const int firstPage = rowsOn(probe.pages[0]);
    ASSERT_GT(perPage, 10);
    for (int count = firstPage - 3; count <= firstPage + perPage + 3; ++count) {
        SCOPED_TRACE(count);
        const ReadPdf pdf = layOut(count);
        int seen = 0;
        for (int p = 0; p < pdf.pageCount(); ++p) {
            if (p > 0) {
                EXPECT_TRUE(flat(pdf.pages[p]).startsWith(QLatin1String("HEAD[")))
                    << pdf.pages[p].left(20).toStdString();
                EXPECT_GE(rowsOn(pdf.pages[p]), 2) << "page " << p + 1;
            }
            seen += rowsOn(pdf.pages[p]);
        }
        EXPECT_EQ(seen, count);
        EXPECT_GE(rowsOn(pdf.pages[0]), 2);
        EXPECT_TRUE(flat(pdf.pages.last()).contains("TOTAL"));
    }
}

TEST(PdfKit, PrintingOnLetterKeepsTheA4Layout)
{
    Pdf::Document doc;
    doc.addPage(flow([] { return Pdf::Widgets{Pdf::text(QStringLiteral("Hello"))}; }));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter letter(&buffer);
        letter.setPageSize(QPageSize(QPageSize::Letter));
        letter.setPageMargins(QMarginsF());
        doc.print(letter);
    }
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 612, 1);
    EXPECT_TRUE(pdf.pages[0].contains("Hello"));
    EXPECT_TRUE(pdf.pages[0].contains("Page 1/1"));
}

TEST(ReportLayout, NoPreviewWhenTheScreenWentAwayMeanwhile)
{
    auto slowGeneration = []() -> QCoro::Task<ReportResult> {
        QTimer t;
        t.start(20);
        co_await t;
        co_return ReportResult::noData(QStringLiteral("No weekly data to generate PDF"));
    };
    auto *screen = new QObject;
    QTimer::singleShot(5, screen, [screen] { delete screen; });
    bool told = false;
    run(deliverReport(
        slowGeneration(), screen, [&](ReportDocument) { told = true; }, [&](QString) { told = true; }));
    EXPECT_FALSE(told);
}

// The layout's reasons go to the console; the user reads what they mean and what to do. A failure
// goes to its own callback where the screen gives one (a warning bar), else to the message's.
TEST(ReportLayout, FailuresAreToldInTheUsersWords)
{
    const struct {
        const char *reason;
        QString told;
    } cases[] = {
        {"A part of 900 points is taller than a page, which holds 700 points",
         "The PDF could not be made: one entry is too long to fit on a page. Shorten it and try again."},
        {"A table would run over more than 20 pages",
         "The PDF could not be made: it would run over more than 20 pages. Choose a shorter period and try again."},
        {"Unable to load asset: assets/qorvel.png",
         "The PDF could not be made: a file that came with Tallovan is missing or damaged. Installing Tallovan "
         "again puts it back."},
        {"Disk on fire", "The PDF could not be made: Disk on fire"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureMessage(std::runtime_error(c.reason)), c.told) << c.reason;

    auto failing = []() -> QCoro::Task<ReportResult> {
        throw ReportError("A table would run over more than 20 pages");
        co_return ReportResult{};
    };
    QObject screen;
    QStringList messages, failures;
    run(deliverReport(
        failing(), &screen, [](ReportDocument) {}, [&](QString m) { messages << m; },
        [&](QString m) { failures << m; }));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("more than 20 pages"));
}

TEST(ReportCommandRun, WritesTheReceiptOrSaysWhyNot)
{
    ZoneGuard zone("Europe/Berlin");
    FixedClock clock(QDateTime(QDate(2025, 3, 12), QTime(10, 0)));
    ScopedClock scoped(clock);
    TempLocations locations;
    ConsoleCapture console;
    run(WindowsFileStorage::initialize());
    DataService service;
    run(service.saveEntryData(Records::dailyKey("2025-03-05"),
                              Records::dailyEntryDocument("2025-03-05", {{"Tea", 150, "09:05 PM"}})));
    // A busy day: its receipt runs over two pages.
    run(service.saveEntryData(
        Records::dailyKey("2025-03-07"),
        Records::dailyEntryDocument("2025-03-07", std::vector<Records::DailyItem>(25, {"Milk", 60, "08:00 AM"}))));
    QTemporaryDir cwd;

    const struct {
        ReportCommand command;
        int status;
        const char *out; // file name written, or the message on standard error
    } cases[] = {
        {{ReportCommand::Daily, "2025-03-05", {}, false, false, {}}, 0, "Receipt_05_Mar.pdf"},
        {{ReportCommand::Daily, "2025-03-07", {}, false, false, {}}, 0, "Receipt_07_Mar.pdf"},
        {{ReportCommand::Weekly, {}, {}, false, false, {}}, 0, "Weekly_Receipt_03_Mar_2025.pdf"},
        {{ReportCommand::Monthly, {}, "sub/../m.pdf", false, false, {}}, 0, "m.pdf"},
        {{ReportCommand::Daily, "2025-03-06", {}, false, false, {}}, 1, "No items to generate PDF for 2025-03-06"},
        {{ReportCommand::Weekly, "2025-03-12", {}, false, false, {}}, 1, "No weekly data to generate PDF"},
        {{ReportCommand::Monthly, "2025-02", {}, false, false, {}}, 1, "No monthly data to generate PDF"},
    };
    QDir().mkpath(cwd.path() + "/sub");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        QStringList out, err;
        const int status = run(runReportCommand(
            c.command, cwd.path(), {[&](const QString &s) { out << s; }, [&](const QString &s) { err << s; }, {}}));
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            const QString path = cwd.path() + QLatin1Char('/') + QString::fromLatin1(c.out);
            EXPECT_EQ(out, QStringList{QDir::toNativeSeparators(path)});
            EXPECT_TRUE(readFile(path).startsWith("%PDF"));
            EXPECT_TRUE(err.isEmpty());
        } else {
            EXPECT_TRUE(out.isEmpty());
            EXPECT_EQ(err, QStringList{QString::fromUtf8(c.out)});
        }
    }
}
