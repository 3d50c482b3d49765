/*
 * Builds the printable receipt of one sheet as a laid-out document with a file name. The generator
 * loads the fonts and the logo, adds up the prices, then describes one page flow: the header band
 * above a watermarked box with the table, the summary and the time. The table makes its rows on
 * demand from shared data that outlives the call building it. An empty item list takes the same
 * path and still gives a document.
 */
#include "reports/sheet_receipt.h"

#include "core/clock.h"
#include "core/formatting.h"

namespace Reports {

using namespace Pdf;

namespace {

// What the rows of the sheet's table are built from.
struct SheetRows {
    // Held by value, so a row can still be built after the caller's fonts and items are gone.
    ReportFonts fonts;
    SheetItems items;
    CellOptions options;
    TableRow header;
};

// Rows are built when they are measured and painted, so a long sheet holds no cells in between.
std::shared_ptr<Table> sheetTable(const ReportFonts &fonts, const SheetItems &items)
{
    // One width for each cell of a row, in the same order; a new column needs an entry here, a
    // title and a cell.
    static const std::vector<ColumnWidth> widths{ColumnWidth::share(0.8), ColumnWidth::share(1.2),
                                                 ColumnWidth::share(2.0), ColumnWidth::share(1.2)};
    const CellOptions options; // 11 points, 4 and 6, centred
    // The row function below shares ownership of this one read-only copy, so copying that function
    // does not copy the items.
    auto source = std::make_shared<const SheetRows>(
        SheetRows{fonts, items, options, headerRow(fonts, {"S/No", "Date", "Item Name", "Price"}, options)});
    auto rowAt = [source](qsizetype r) -> TableRow {
        const SheetRows &s = *source;
        if (r == 0)
            return s.header;
        // Row 0 is the header, so row 2 shows items[1], is numbered "2" and gets the zebra fill.
        const auto i = size_t(r - 1);
        const auto &item = s.items[i];
        CellOptions name = s.options;
        // Direction is decided per item: one Arabic letter in the name is enough to set that cell
        // right to left, while its neighbours keep the shared options.
        name.rtl = isRightToLeft(item.name);
        TableRow row;
        row.cells = {cell(s.fonts, QString::number(i + 1), s.options),
                     cell(s.fonts, Formatting::dateTime(item.date.value, Formatting::DayMonthYearDashed), s.options),
                     cell(s.fonts, item.name, name), cell(s.fonts, wholeAmount(item.price), s.options)};
        if (i % 2 == 1)
            row.fill = Zebra;
        return row;
    };
    // The extra row is the header, so with no items the table has exactly one row and rowAt never
    // indexes the list.
    return table(qsizetype(items.size()) + 1, std::move(rowAt), widths, TableBorder::framed(), true, 1);
}

} // namespace

QString safeFileNamePart(const QString &text)
{
    // Works on a copy and replaces one character by one, so "A/B:1" becomes "A_B_1" and the length
    // stays the same. An empty text stays empty; spaces and dots are kept.
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\<>:\"|?*").contains(c))
            c = QLatin1Char('_');
    return out;
}

QString sheetReceiptFileName(const QString &sheetName, QDate today)
{
    return QStringLiteral("Receipt_") + safeFileNamePart(sheetName) + QLatin1Char('_')
        + Formatting::date(today, Formatting::DayMonthFile) + QStringLiteral(".pdf");
}

QCoro::Task<ReportResult> generateSheetReceipt(QString sheetName, SheetItems items)
{
    // An asset that cannot be read throws out of the task here, before anything is laid out.
    const ReportFonts fonts = co_await loadReportFonts();
    const QImage logo = co_await loadLogo();
    const QDateTime now = Clock::instance().now();
    const QString headerDate = Formatting::dateTime(now, Formatting::DayMonthYearDashed);
    const QString generatedAt = Formatting::dateTime(now, Formatting::TimeOfDay);
    // The exact prices are added and only the sum is rounded: two items at 10.4 print as 10 and
    // 10, with a total of 21.
    double total = 0.0;
    for (const auto &item : items)
        total += item.price;
    const auto count = qint64(items.size());

    MultiPage page = reportPage(reportTheme(fonts), footer(FooterVariant::A));
    // The lambda refers to this coroutine's locals, so it may run only while the coroutine is
    // alive.
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = {QStringLiteral("Receipt")};
        band.rightLine = QStringLiteral("Date: ") + headerDate;
        band.leadingSpace = true;
        // A long table continues in a framed, watermarked box on the next page; the summary and
        // the time follow its last row.
        Widgets content{sheetTable(fonts, items), vspace(12), summaryRow(count, wholeAmount(total)), vspace(14),
                        generatedAtLine(generatedAt)};
        return {headerBand(fonts, band), vspace(16), watermarkedBox(logo, std::move(content), Align::Center)};
    };
    auto doc = std::make_shared<Document>();
    doc->addPage(std::move(page));
    co_return ReportResult{ReportDocument{doc, sheetReceiptFileName(sheetName, Clock::instance().now().date())}, {}};
}

} // namespace Reports
