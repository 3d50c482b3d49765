#include "core/fonts.h"
#include "reports/expense_receipts.h"

#include "pdf_reading.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Reports;

namespace {

QDateTime at(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

Records::DailyItem item(qint64 price, QString name = QStringLiteral("Tea"), QString time = QStringLiteral("09:05 PM"))
{
    return {std::move(name), price, std::move(time)};
}

class ReceiptTest : public ::testing::Test {
protected:
    ReportDocument produce(QCoro::Task<ReportResult> task)
    {
        ReportResult result = run(std::move(task));
        EXPECT_TRUE(result.report) << result.noDataMessage.toStdString();
        if (!result.report)
            throw std::runtime_error("no document");
        return *result.report;
    }
    void dump(const ReportDocument &doc, const QString &name)
    {
        if (qEnvironmentVariableIsEmpty("TALLOVAN_DUMP_PDF"))
            return;
        QFile f(qEnvironmentVariable("TALLOVAN_DUMP_PDF") + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(doc.bytes());
    }

    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{at(2026, 12, 16, 21, 5)}; // a Wednesday
    ScopedClock scopedClock{clock};
    ConsoleCapture console;
    DailyBook book;
};

// The fills met going down the page at x (points) below the header band: runs of one colour at
// least 4 points tall, borders and text left out.
QStringList fillsDownTheTable(ReadPdf &pdf, double x, int page = 0, double fromY = 100, double toY = 820)
{
    const QImage img = pdf.render(page, 2.0);
    QStringList runs;
    QRgb current = qRgb(255, 255, 255);
    int length = 0;
    auto flush = [&] {
        if (length >= 8) {
            const QString name = QColor(current).name();
            if (runs.isEmpty() || runs.last() != name)
                runs << name;
        }
    };
    for (int y = int(fromY * 2); y < int(toY * 2); ++y) {
        const QRgb px = img.pixel(int(x * 2), y);
        if (px == current) {
            ++length;
            continue;
        }
        flush();
        current = px;
        length = 1;
    }
    flush();
    // Only the table's own fills count: from the navy header row (the last navy before the
    // first grey) on.
    qsizetype start = -1;
    for (qsizetype i = 0; i < runs.size() && runs[i] != QLatin1String("#f5f5f5") && runs[i] != QLatin1String("#eeeeee");
         ++i)
        if (runs[i] == QLatin1String("#0e0d65"))
            start = i;
    return start < 0 ? QStringList() : runs.mid(start);
}

// The names of the fonts a PDF embeds.
QStringList embeddedFonts(const QByteArray &pdf)
{
    QStringList names;
    static const QRegularExpression re(QStringLiteral("/BaseFont\\s*/([^\\s/<>\\[\\]]+)"));
    auto it = re.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        QString name = it.next().captured(1);
        if (name.size() > 7 && name[6] == QLatin1Char('+'))
            name = name.mid(7); // subset tag
        names << name;
    }
    names.removeDuplicates();
    return names;
}

// The number of images each page of a PDF draws: Qt's writer gives every page a resource
// dictionary of its own, which names each image the page draws as /Im<n>.
std::vector<int> imagesPerPage(const QByteArray &bytes)
{
    const QString pdf = QString::fromLatin1(bytes);
    static const QRegularExpression page(QStringLiteral("/Type /Page\\s.*?/Resources (\\d+) 0 R"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression image(QStringLiteral("/Im\\d+"));
    std::vector<int> counts;
    auto it = page.globalMatch(pdf);
    while (it.hasNext()) {
        const QString object = it.next().captured(1) + QStringLiteral(" 0 obj");
        const qsizetype from = pdf.indexOf(object);
        const qsizetype to = pdf.indexOf(QStringLiteral("endobj"), from);
        counts.push_back(from < 0 ? 0 : int(pdf.mid(from, to - from).count(image)));
    }
    return counts;
}

// What the system gives for Helvetica, as a PDF names it.
QString helveticaName()
{
    QFont f(QStringLiteral("Helvetica"));
    return QRawFont::fromFont(f).familyName().remove(QLatin1Char(' ')) + QStringLiteral("-Regular");
}

} // namespace

TEST_F(ReceiptTest, DailyReceiptOfOneItem)
{
    book.addItem("2024-03-05", item(150, "Tea", "09:05 PM"));
    const ReportDocument doc = produce(generateDailyReceipt(book, "2024-03-05"));
    dump(doc, "daily.pdf");
    EXPECT_EQ(doc.fileName, "Receipt_05_Mar.pdf");
    ReadPdf pdf(doc.bytes());
    ASSERT_EQ(pdf.pageCount(), 1);
    const QString text = pdf.all();
    for (const char *expected :
         {"Tallovan", "Receipt", "Date: 05-03-2024", "S/No", "Item Name", "Price", "Time", "Tea", "150", "09:05 PM",
          "Items:", "Grand Total", "Generated at: 09:05 PM", "Generated by Tallovan", "Page 1/1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(ReceiptTest, DailyReceiptRowsTotalsAndZebraFromTheSecondRow)
{
    // Items are listed newest first, as the book holds them.
    book.addItem("2024-12-31", item(100, "Bread", "08:00 AM"));
    book.addItem("2024-12-31", item(250, "Milk", "09:30 AM"));
    book.addItem("2024-12-31", item(900, "Rice", "07:15 PM"));
    const ReportDocument doc = produce(generateDailyReceipt(book, "2024-12-31"));
    dump(doc, "daily3.pdf");
    EXPECT_EQ(doc.fileName, "Receipt_31_Dec.pdf"); // the receipt's date, not today
    ReadPdf pdf(doc.bytes());
    const QString text = pdf.all();
    EXPECT_TRUE(text.contains("Date: 31-12-2024"));
    EXPECT_TRUE(text.contains("Grand Total 1250") || text.contains("Grand Total\n1250")) << text.toStdString();
    EXPECT_LT(text.indexOf("Rice"), text.indexOf("Milk"));
    EXPECT_LT(text.indexOf("Milk"), text.indexOf("Bread"));

    // Header navy, then the rows: the first white, the second grey, the third white.
    EXPECT_EQ(fillsDownTheTable(pdf, 39).mid(0, 4).join(' ').toStdString(), "#0e0d65 #ffffff #f5f5f5 #ffffff");
}

TEST_F(ReceiptTest, DailyReceiptRefusesADateWithoutItems)
{
    book._dailyItems.insert("2024-03-05"); // the list exists but is empty
    for (const char *key : {"2024-03-05", "2024-03-06"}) {
        const ReportResult result = run(generateDailyReceipt(book, QString::fromLatin1(key)));
        EXPECT_FALSE(result.report);
        EXPECT_EQ(result.noDataMessage, QStringLiteral("No items to generate PDF for ") + QString::fromLatin1(key));
    }
}

TEST_F(ReceiptTest, WeeklyReceiptNumbersEachTableFromOne)
{
    // Today is Wednesday 16 Dec; the older week of 7 to 13 Dec is selected.
    for (const char *key : {"2026-12-08", "2026-12-10"})
        for (qint64 price : {10, 20, 30})
            book.addItem(QString::fromLatin1(key), item(price, QStringLiteral("Item%1").arg(price)));
    book.addItem("2026-12-15", item(999, "Other week"));
    book._selectedWeek = at(2026, 12, 7, 0, 0);

    const ReportDocument doc = produce(generateWeeklyReceipt(book));
    dump(doc, "weekly.pdf");
    ReadPdf pdf(doc.bytes());
    ASSERT_EQ(pdf.pageCount(), 1);
    const QString text = pdf.all();
    for (const char *expected : {"Weekly Receipt", "08-12-2026", "10-12-2026", "Day Total: Rs. 60", "Grand Total",
                                 "Rs. 120", "Generated at: 09:05 PM", "Page 1/1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Other week"));
    EXPECT_FALSE(text.contains("15-12-2026"));
    // Two tables numbered 1 to 3 each.
    EXPECT_EQ(text.count(QRegularExpression("(^|\\s)1\\s+Item30")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QRegularExpression("(^|\\s)3\\s+Item10")), 2);
    // Both tables shade their first and third rows; near the right edge nothing but fills.
    const QString table = "#0e0d65 #f5f5f5 #ffffff #f5f5f5 #ffffff ";
    EXPECT_EQ(fillsDownTheTable(pdf, 568, 0, 100, 790).join(' ').toStdString(),
              (table + table + "#0e0d65 #ffffff").toStdString());
}

TEST_F(ReceiptTest, WeeklyReceiptRefusesAnEmptyWeekAndListsEmptyDates)
{
    book.addItem("2026-12-16", item(5));
    book._selectedWeek = at(2026, 11, 2, 0, 0);
    const ReportResult none = run(generateWeeklyReceipt(book));
    EXPECT_FALSE(none.report);
    EXPECT_EQ(none.noDataMessage, "No weekly data to generate PDF");

    book._dailyItems.insert("2026-11-03"); // emptied on the edit page: still listed, total 0
    ReadPdf pdf(produce(generateWeeklyReceipt(book)).bytes());
    EXPECT_TRUE(pdf.all().contains("03-11-2026"));
    EXPECT_TRUE(pdf.all().contains("Day Total: Rs. 0"));
}

TEST_F(ReceiptTest, MonthlyReceiptChecksTheSelectedMonth)
{
    clock.set(at(2025, 3, 12, 10, 0));
    DailyBook march;
    march.addItem("2025-03-01", item(40, "Sugar"));
    march.addItem("2025-03-31", item(60, "Salt"));
    march._selectedMonth = at(2025, 2, 1, 0, 0);
    const ReportResult none = run(generateMonthlyReceipt(march));
    EXPECT_FALSE(none.report);
    EXPECT_EQ(none.noDataMessage, "No monthly data to generate PDF");

    march.addItem("2025-02-14", item(75, "Flowers"));
    const ReportDocument doc = produce(generateMonthlyReceipt(march));
    dump(doc, "monthly.pdf");
    const QString text = ReadPdf(doc.bytes()).all();
    for (const char *expected :
         {"Monthly Receipt", "14-02-2025", "Flowers", "Day Total: Rs. 75", "Rs. 75", "Generated at: 10:00 AM"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains("Sugar"));
}

TEST_F(ReceiptTest, LongWeekRunsOverPagesWithNumberedFooters)
{
    for (int day = 7; day <= 13; ++day)
        for (int i = 0; i < 8; ++i)
            book.addItem(QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0')), item(i + 1));
    book._selectedWeek = at(2026, 12, 7, 0, 0);
    const ReportDocument doc = produce(generateWeeklyReceipt(book));
    dump(doc, "weekly_long.pdf");
    ReadPdf pdf(doc.bytes());
    ASSERT_EQ(pdf.pageCount(), 4);
    for (int page = 0; page < 4; ++page) {
        EXPECT_TRUE(pdf.pages[page].contains(QStringLiteral("Page %1/4").arg(page + 1))) << page;
        EXPECT_TRUE(pdf.pages[page].contains("Generated at: 09:05 PM"));
        // A date's title stays with the start of its table, its day total with the end.
        EXPECT_EQ(pdf.pages[page].count("-12-2026"), pdf.pages[page].count("S/No")) << page;
        EXPECT_EQ(pdf.pages[page].count("Day Total"), pdf.pages[page].count(QRegularExpression("\\b8\\s+Tea"))) << page;
    }
    EXPECT_TRUE(pdf.pages[3].contains("Rs. 252")); // 7 × (1 + … + 8)
}

TEST_F(ReceiptTest, WeeklyAndMonthlyReceiptsNameTheListedPeriodNotTheCurrentOne)
{
    // Today is Wednesday 16 Dec 2026; March 2025 is listed.
    for (const char *key : {"2025-03-03", "2025-03-09", "2025-03-20"})
        book.addItem(QString::fromLatin1(key), item(10));
    book.addItem("2026-12-16", item(99, "Today"));
    const struct {
        const char *name;
        std::function<QCoro::Task<ReportResult>()> generate;
        const char *header, *fileName;
    } cases[] = {
        {"selected week",
         [&] {
             book._selectedWeek = at(2025, 3, 5, 0, 0);
             return generateWeeklyReceipt(book);
         },
         "Week: 03 Mar - 09 Mar 2025", "Weekly_Receipt_03_Mar_2025.pdf"},
        {"selected month",
         [&] {
             book._selectedMonth = at(2025, 3, 1, 0, 0);
             return generateMonthlyReceipt(book);
         },
         "Month: March 2025", "Monthly_Receipt_Mar_2025.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportDocument doc = produce(c.generate());
        EXPECT_EQ(doc.fileName, c.fileName);
        const QString text = ReadPdf(doc.bytes()).all();
        EXPECT_TRUE(text.contains(c.header)) << text.toStdString();
        EXPECT_TRUE(text.contains("03-03-2025"));
        EXPECT_FALSE(text.contains("Today"));
        EXPECT_FALSE(text.contains("2026"));
    }
}

TEST_F(ReceiptTest, BusyDaysContinueOnFurtherPagesWithTheSummaryAfterTheLastRow)
{
    // Rows "Item1" … "ItemN" top to bottom (the book lists the newest item first).
    auto busyDay = [](DailyBook &b, const QString &key, int count) {
        for (int i = count; i >= 1; --i)
            b.addItem(key, item(i, QStringLiteral("Item%1").arg(i)));
    };
    const struct {
        const char *name;
        int items;
        std::function<QCoro::Task<ReportResult>()> generate;
        int pages;
        const char *eachPage; // besides "Page n/m"
        QStringList afterLastRow;
    } cases[] = {
        {"daily, 25 items",
         25,
         [&] { return generateDailyReceipt(book, "2026-12-16"); },
         2,
         "Generated by Tallovan",
         {"Items:", "Grand Total", "325", "Generated at: 09:05 PM"}},
        {"monthly, a day of 60 items",
         60,
         [&] { return generateMonthlyReceipt(book); },
         3,
         "Generated at: 09:05 PM",
         {"Day Total: Rs. 1830", "Grand Total", "Rs. 1835"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book = DailyBook();
        book.addItem("2026-12-02", item(5, "Other day"));
        busyDay(book, "2026-12-16", c.items);
        const ReportDocument doc = produce(c.generate());
        dump(doc, QStringLiteral("busy_%1.pdf").arg(c.items));
        ReadPdf pdf(doc.bytes());
        ASSERT_EQ(pdf.pageCount(), c.pages);
        const std::vector<int> images = imagesPerPage(doc.bytes());
        ASSERT_EQ(int(images.size()), c.pages);
        int row = 0; // rows met so far, in order and each once
        for (int p = 0; p < c.pages; ++p) {
            const QString &page = pdf.pages[p];
            EXPECT_TRUE(page.contains(pageText(p + 1, c.pages))) << p;
            EXPECT_TRUE(page.contains(QString::fromLatin1(c.eachPage))) << p;
            EXPECT_GE(images[size_t(p)], 1) << "no watermark on page " << p + 1;
            while (row < c.items && page.contains(QRegularExpression(QStringLiteral("Item%1(?!\\d)").arg(row + 1))))
                ++row;
            if (p + 1 < c.pages) {
                EXPECT_LT(row, c.items) << "all rows before the last page";
            }
        }
        EXPECT_EQ(row, c.items);
        const QString &last = pdf.pages.last();
        qsizetype at = last.indexOf(QStringLiteral("Item%1").arg(c.items));
        for (const QString &expected : c.afterLastRow) {
            const qsizetype found = last.indexOf(expected, at);
            EXPECT_GT(found, at) << expected.toStdString() << "\n" << last.toStdString();
            at = std::max(at, found);
        }
    }
}

// A day of 600 items prints in each receipt that lists it, over more than 20 pages: every further
// page opens with the day's title, " (continued)" and the table's header row, and the last one
// holds at least two rows before the totals.
TEST_F(ReceiptTest, ADayOf600ItemsContinuesUnderItsTitleAndHeaderOnEveryPage)
{
    for (int i = 600; i >= 1; --i)
        book.addItem("2026-12-04", item(100, QStringLiteral("Item%1").arg(i)));
    book.addItem("2026-12-03", item(5, "Other day"));
    book._selectedWeek = at(2026, 11, 30, 0, 0);
    const struct {
        const char *name;
        std::function<QCoro::Task<ReportResult>()> generate;
        const char *total;
    } cases[] = {
        {"daily", [&] { return generateDailyReceipt(book, "2026-12-04"); }, "Items: 600"},
        {"weekly", [&] { return generateWeeklyReceipt(book); }, "Grand Total"},
        {"monthly", [&] { return generateMonthlyReceipt(book); }, "Grand Total"},
    };
    const QRegularExpression row(QStringLiteral("\\bItem\\d+\\b"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportDocument doc = produce(c.generate());
        dump(doc, QStringLiteral("day600_%1.pdf").arg(QString::fromLatin1(c.name)));
        ReadPdf pdf(doc.bytes());
        ASSERT_GT(pdf.pageCount(), 20);
        for (int p = 1; p < pdf.pageCount(); ++p)
            EXPECT_TRUE(pdf.pages[p].simplified().startsWith("04-12-2026 (continued) S/No Item Name Price Time"))
                << "page " << p + 1 << ": " << pdf.pages[p].left(60).toStdString();
        const QString &last = pdf.pages.last();
        EXPECT_GE(last.count(row), 2) << last.toStdString();
        EXPECT_GT(last.indexOf(QString::fromLatin1(c.total)), last.indexOf("Item600"));
        EXPECT_EQ(pdf.all().count(row), 600);
    }
}

// Wherever the page ends fall, the grand-total bar shares its page with the last rows of the last
// day: never a page that only says "Grand Total".
TEST_F(ReceiptTest, TheGrandTotalNeverStandsAloneOnAPage)
{
    auto weekOf = [&](int items) {
        book = DailyBook();
        book.addItem("2026-12-14", item(1, "Monday"));
        for (int i = items; i >= 1; --i)
            book.addItem("2026-12-16", item(i, QStringLiteral("Item%1").arg(i)));
        return ReadPdf(produce(generateWeeklyReceipt(book)).bytes());
    };
    const QRegularExpression row(QStringLiteral("\\bItem\\d+\\b"));
    // The rows the first page takes, to try the counts that end the table near its end.
    const int onFirstPage = int(weekOf(80).pages[0].count(row));
    ASSERT_GT(onFirstPage, 10);
    for (int items = onFirstPage - 3; items <= onFirstPage + 2; ++items) {
        SCOPED_TRACE(items);
        const ReadPdf pdf = weekOf(items);
        const QString &last = pdf.pages.last();
        EXPECT_TRUE(last.contains("Grand Total"));
        EXPECT_GE(last.count(row), 2) << last.toStdString();
    }
}

TEST_F(ReceiptTest, WhatCannotBeLaidOutReachesTheScreenAsAMessage)
{
    // One name long enough to wrap over more than a page makes a row that no page can hold.
    book.addItem("2026-12-16", item(1, QString(6000, QLatin1Char('W'))));
    QObject screen;
    bool opened = false;
    QStringList messages;
    run(deliverReport(
        generateDailyReceipt(book, "2026-12-16"), &screen, [&](ReportDocument) { opened = true; },
        [&](QString m) { messages << m; }));
    EXPECT_FALSE(opened);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              "The PDF could not be made: one entry is too long to fit on a page. Shorten it and try again.");
    const QStringList lines = console.matching("Error generating PDF: ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("taller than a page")) << lines[0].toStdString();
}

TEST_F(ReceiptTest, CopiedLatinTextHasNoLigatureCharacters)
{
    // Poppler reads what a copy from most viewers gives; Qt's own reader undoes ligatures itself.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    book.addItem("2026-12-16", item(30, "office coffee"));
    QProcess reader;
    reader.start(pdftotext, {QStringLiteral("-"), QStringLiteral("-")});
    reader.write(produce(generateDailyReceipt(book, "2026-12-16")).bytes());
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(10000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains("office coffee")) << text.toStdString();
}

TEST_F(ReceiptTest, WithoutTheSystemFontsTheReceiptComesOutInHelvetica)
{
    // A machine without fonts-roboto-unhinted and fonts-noto-core.
    Fonts::setInstalledCheck([](const QString &) { return false; });
    book.addItem("2024-03-05", item(150, "Tea"));
    QByteArray bytes;
    try {
        bytes = produce(generateDailyReceipt(book, "2024-03-05")).bytes();
    } catch (...) {
    }
    EXPECT_EQ(systemFont("Roboto"), Pdf::Font::helvetica());
    Fonts::setInstalledCheck({});
    EXPECT_EQ(systemFont("Roboto"), Pdf::Font{"Roboto"}) << "scripts/setup installs fonts-roboto-unhinted";
    ReadPdf pdf(bytes);
    EXPECT_TRUE(pdf.all().contains("Tea"));
    EXPECT_TRUE(pdf.all().contains("Grand Total"));
    const QStringList fonts = embeddedFonts(bytes);
    EXPECT_FALSE(fonts.filter("Naskh").size() + fonts.filter("Roboto").size()) << fonts.join(' ').toStdString();
    EXPECT_TRUE(fonts.contains(helveticaName())) << fonts.join(' ').toStdString();
}

TEST_F(ReceiptTest, UrduNamesAreJoinedAndRunRightToLeft)
{
    // "Tea" then an Urdu word: the cell is right-to-left, so "Tea" stands right of the Urdu word.
    book.addItem("2024-03-05", item(20, QStringLiteral("Tea چائے")));
    book.addItem("2024-03-05", item(90, QStringLiteral("چینی")));
    const ReportDocument doc = produce(generateDailyReceipt(book, "2024-03-05"));
    dump(doc, "urdu.pdf");
    ReadPdf pdf(doc.bytes());
    const double nameCentre = 36 + 523 * (0.8 + 1.25) / 6.0;
    const qsizetype tea = pdf.pages[0].indexOf("Tea");
    ASSERT_GE(tea, 0);
    const QRectF teaBox = pdf.document.getSelectionAtIndex(0, int(tea), 3).boundingRectangle();
    EXPECT_GT(teaBox.left(), nameCentre) << teaBox.left();

    // The word چینی alone in a receipt is one joined shape: its ink has no gap from end to end.
    DailyBook urdu;
    urdu.addItem("2024-03-06", item(90, QStringLiteral("چینی")));
    ReadPdf single(produce(generateDailyReceipt(urdu, "2024-03-06")).bytes());
    const QImage page = single.render(0, 4.0);
    const QRectF cellPt(36 + 523 * 0.8 / 6.0 + 2, 0, 523 * 2.5 / 6.0 - 4, 0);
    // Between the header band and the summary row, only the word is black in the name column.
    const QRectF items
        = single.document.getSelectionAtIndex(0, int(single.pages[0].indexOf("Items")), 5).boundingRectangle();
    const int top = 100 * 4, bottom = int((items.top() - 4) * 4);
    std::vector<bool> ink;
    for (int x = int(cellPt.left() * 4); x < int(cellPt.right() * 4); ++x) {
        bool any = false;
        for (int y = top; y < bottom && !any; ++y) {
            const QRgb px = page.pixel(x, y);
            // Black ink only: the navy header row above is not part of the word.
            any = qRed(px) < 90 && qGreen(px) < 90 && qBlue(px) < 90;
        }
        ink.push_back(any);
    }
    const auto first = std::find(ink.begin(), ink.end(), true);
    const auto last = std::find(ink.rbegin(), ink.rend(), true).base();
    ASSERT_NE(first, ink.end());
    EXPECT_GT(std::distance(first, last), 40); // a word, not a dot
    std::string profile;
    for (auto it = first; it != last; ++it)
        profile += *it ? '#' : '.';
    EXPECT_EQ(std::find(first, last, false), last) << "the letters stand apart: " << profile;
    page.copy(QRect(int(cellPt.left() * 4), top, int(cellPt.width() * 4), bottom - top))
        .save(QDir::temp().filePath("tallovan_urdu_cell.png"));
}
