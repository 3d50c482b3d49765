#include "reports/expense_receipts.h"

#include "core/clock.h"
#include "core/formatting.h"

namespace Reports {

using namespace Pdf;

namespace {

const std::vector<ColumnWidth> &itemColumns()
{
    static const std::vector<ColumnWidth> widths{ColumnWidth::share(0.8), ColumnWidth::share(2.5),
                                                 ColumnWidth::share(1.2), ColumnWidth::share(1.5)};
    return widths;
}

enum class ZebraRows { Even, Odd }; // Even: 2nd, 4th, ...; Odd: 1st, 3rd, ...

// One table of items: header row on the brand colour, a numbered row per item.
std::shared_ptr<Table> itemTable(const ReportFonts &fonts, const DailyItemList &items, CellOptions options,
                                 TableBorder border, ZebraRows zebra)
{
    std::vector<TableRow> rows;
    rows.reserve(items.size() + 1);
    CellOptions header = options;
    header.color = Qt::white;
    TableRow head;
    for (const char *title : {"S/No", "Item Name", "Price", "Time"})
        head.cells.push_back(cell(fonts, QString::fromLatin1(title), header));
    head.fill = Brand;
    rows.push_back(std::move(head));
    for (size_t i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        CellOptions name = options;
        name.rtl = isRightToLeft(item.itemName);
        TableRow r;
        r.cells = {cell(fonts, QString::number(i + 1), options), cell(fonts, item.itemName, name),
                   cell(fonts, QString::number(item.price), options), cell(fonts, item.time, options)};
        const bool shaded = zebra == ZebraRows::Even ? (i % 2 == 1) : (i % 2 == 0);
        if (shaded)
            r.fill = Zebra;
        rows.push_back(std::move(r));
    }
    return table(std::move(rows), itemColumns(), border, true);
}

double dayTotal(const DailyItemList &items)
{
    double total = 0.0;
    for (const auto &item : items)
        total += double(item.price);
    return total;
}

// The grand total of a weekly or monthly receipt, in floating point as the view total is.
double periodTotal(const ReceiptDays &days)
{
    double total = 0.0;
    for (const auto &day : days)
        total += dayTotal(day.items);
    return total;
}

WidgetPtr dayTitle(QDate date)
{
    return text(Formatting::date(date, Formatting::DayMonthYearDashed), {{}, {}, 14, true, Brand});
}

WidgetPtr dayTotalLine(double total)
{
    return text(QStringLiteral("Day Total: Rs. ") + wholeAmount(total), {{}, {}, {}, true, Brand});
}

QDate keyDate(const ReceiptDay &day)
{
    if (day.date.isValid())
        return day.date;
    if (auto d = Formatting::parseDate(day.key))
        return *d;
    throw ReportError(QStringLiteral("Not a date: %1").arg(day.key).toStdString());
}

std::shared_ptr<Document> makeDocument(MultiPage page)
{
    auto doc = std::make_shared<Document>();
    doc->addPage(std::move(page));
    return doc;
}

} // namespace

ReceiptDays receiptDays(const DayMap &view)
{
    ReceiptDays days;
    days.reserve(size_t(view.size()));
    for (const auto &entry : view)
        days.push_back({entry.key, entry.date, entry.items ? *entry.items : DailyItemList{}});
    return days;
}

QString dailyFileName(QDate date)
{
    return QStringLiteral("Receipt_") + Formatting::date(date, Formatting::DayMonthFile) + QStringLiteral(".pdf");
}

QString weeklyFileName(const QDateTime &now)
{
    return QStringLiteral("Weekly_Receipt_") + Formatting::dateTime(now, Formatting::DayMonthFile)
        + QStringLiteral(".pdf");
}

QString monthlyFileName(const QDateTime &now)
{
    return QStringLiteral("Monthly_Receipt_") + Formatting::dateTime(now, Formatting::MonthYearFile)
        + QStringLiteral(".pdf");
}

QCoro::Task<ReportResult> generateDailyReceipt(QString dateKey, std::optional<DailyItemList> items)
{
    const ReportFonts fonts = co_await loadReportFonts();
    const QImage logo = co_await loadLogo();
    const auto date = Formatting::parseDate(dateKey);
    if (!date)
        throw ReportError(QStringLiteral("Not a date: %1").arg(dateKey).toStdString());
    const QString headerDate = Formatting::date(*date, Formatting::DayMonthYearDashed);
    if (!items || items->empty())
        co_return ReportResult::noData(QStringLiteral("No items to generate PDF for ") + dateKey);

    qint64 grandTotal = 0;
    for (const auto &item : *items)
        grandTotal += item.price;
    const qint64 count = qint64(items->size());
    const QString generatedAt = Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);

    MultiPage page;
    page.theme = reportTheme(fonts);
    page.footer = footer(FooterVariant::A);
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = {QStringLiteral("Receipt")};
        band.rightLine = QStringLiteral("Date: ") + headerDate;
        band.leadingSpace = true;
        CellOptions options; // 11 points, 4 and 6, centred
        options.font = fonts.naskh;
        auto items_ = itemTable(fonts, *items, options, TableBorder::framed(), ZebraRows::Even);
        WidgetPtr content = column({items_, vspace(12), summaryRow(count, QString::number(grandTotal)), vspace(14),
                                    generatedAtLine(generatedAt)},
                                   Align::Center);
        return {headerBand(fonts, band), vspace(16), watermarkedBox(logo, content)};
    };
    auto doc = makeDocument(std::move(page));
    co_return ReportResult{ReportDocument{doc, dailyFileName(*date)}, {}};
}

QCoro::Task<ReportResult> generateWeeklyReceipt(ReceiptDays days, QString weekRange)
{
    if (days.empty())
        co_return ReportResult::noData(QStringLiteral("No weekly data to generate PDF"));
    const ReportFonts fonts = co_await loadReportFonts();
    const QString generatedAt = Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);
    const double grandTotal = periodTotal(days);

    MultiPage page;
    page.theme = reportTheme(fonts);
    page.footer = footer(FooterVariant::B, generatedAt);
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = {QStringLiteral("Weekly Receipt"), QStringLiteral("Week: ") + weekRange};
        Widgets blocks{headerBand(fonts, band), vspace(16)};
        CellOptions options;
        options.size = 10;
        options.centred = false;
        for (const auto &day : days) {
            blocks.push_back(dayTitle(keyDate(day)));
            blocks.push_back(vspace(8));
            blocks.push_back(itemTable(fonts, day.items, options, TableBorder::uniform(0.8), ZebraRows::Odd));
            blocks.push_back(vspace(6));
            blocks.push_back(dayTotalLine(dayTotal(day.items)));
            blocks.push_back(vspace(16));
        }
        blocks.push_back(grandTotalBar(QStringLiteral("Rs. ") + wholeAmount(grandTotal)));
        return blocks;
    };
    auto doc = makeDocument(std::move(page));
    co_return ReportResult{ReportDocument{doc, weeklyFileName(Clock::instance().now())}, {}};
}

QCoro::Task<ReportResult> generateMonthlyReceipt(ReceiptDays days, QString monthRange)
{
    if (days.empty())
        co_return ReportResult::noData(QStringLiteral("No monthly data to generate PDF"));
    const ReportFonts fonts = co_await loadReportFonts();
    const QImage logo = co_await loadLogo();
    const QString generatedAt = Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);
    const double grandTotal = periodTotal(days);

    MultiPage page;
    page.theme = reportTheme(fonts);
    page.footer = footer(FooterVariant::B, generatedAt);
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = {QStringLiteral("Monthly Receipt"), QStringLiteral("Month: ") + monthRange};
        Widgets blocks{headerBand(fonts, band), vspace(16)};
        CellOptions options; // 11 points, 4 and 6, centred
        for (const auto &day : days) {
            WidgetPtr content = column({dayTitle(keyDate(day)), vspace(8),
                                        itemTable(fonts, day.items, options, TableBorder::uniform(0.8), ZebraRows::Odd),
                                        vspace(6), dayTotalLine(dayTotal(day.items))},
                                       Align::Start);
            blocks.push_back(watermarkedBox(logo, content));
            blocks.push_back(vspace(16));
        }
        blocks.push_back(grandTotalBar(QStringLiteral("Rs. ") + wholeAmount(grandTotal)));
        return blocks;
    };
    auto doc = makeDocument(std::move(page));
    co_return ReportResult{ReportDocument{doc, monthlyFileName(Clock::instance().now())}, {}};
}

QCoro::Task<ReportResult> generateDailyReceipt(const DailyBook &book, const QString &dateKey)
{
    const SharedDailyItems list = book._dailyItems.value(dateKey);
    return generateDailyReceipt(dateKey, list ? std::optional<DailyItemList>(*list) : std::nullopt);
}

QCoro::Task<ReportResult> generateWeeklyReceipt(const DailyBook &book)
{
    return generateWeeklyReceipt(receiptDays(book._getWeeklyData()), book._getWeekRange());
}

QCoro::Task<ReportResult> generateMonthlyReceipt(const DailyBook &book)
{
    return generateMonthlyReceipt(receiptDays(book._getMonthlyData()), book._getMonthRange());
}

} // namespace Reports
