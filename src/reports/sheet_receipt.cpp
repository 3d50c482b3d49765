#include "reports/sheet_receipt.h"

#include "core/clock.h"
#include "core/formatting.h"

namespace Reports {

using namespace Pdf;

namespace {

std::shared_ptr<Table> sheetTable(const ReportFonts &fonts, const SheetItems &items)
{
    static const std::vector<ColumnWidth> widths{ColumnWidth::share(0.8), ColumnWidth::share(1.2),
                                                 ColumnWidth::share(2.0), ColumnWidth::share(1.2)};
    CellOptions options; // 11 points, 4 and 6, centred
    std::vector<TableRow> rows;
    rows.reserve(items.size() + 1);
    rows.push_back(headerRow(fonts, {"S/No", "Date", "Item Name", "Price"}, options));
    for (size_t i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        CellOptions name = options;
        name.rtl = isRightToLeft(item.name);
        TableRow r;
        r.cells = {cell(fonts, QString::number(i + 1), options),
                   cell(fonts, Formatting::dateTime(item.date.value, Formatting::DayMonthYearDashed), options),
                   cell(fonts, item.name, name), cell(fonts, wholeAmount(item.price), options)};
        if (i % 2 == 1)
            r.fill = Zebra;
        rows.push_back(std::move(r));
    }
    return table(std::move(rows), widths, TableBorder::framed(), true, 1);
}

} // namespace

QString safeFileNamePart(const QString &text)
{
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
    const ReportFonts fonts = co_await loadReportFonts();
    const QImage logo = co_await loadLogo();
    const QDateTime now = Clock::instance().now();
    const QString headerDate = Formatting::dateTime(now, Formatting::DayMonthYearDashed);
    const QString generatedAt = Formatting::dateTime(now, Formatting::TimeOfDay);
    double total = 0.0;
    for (const auto &item : items)
        total += item.price;
    const auto count = qint64(items.size());

    MultiPage page;
    page.theme = reportTheme(fonts);
    page.footer = footer(FooterVariant::A);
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
