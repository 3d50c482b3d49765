#include "reports/expense_receipts.h"

#include "books/book_totals.h"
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

// What the rows of an item table are built from.
struct ItemRows {
    ReportFonts fonts;
    DailyItemList items;
    CellOptions options;
    ZebraRows zebra;
    TableRow header;
};

// One table of items: header row on the brand colour, a numbered row per item. Rows are built
// when they are measured and painted, so a long day holds no cells in between.
std::shared_ptr<Table> itemTable(const ReportFonts &fonts, const DailyItemList &items, const CellOptions &options,
                                 TableBorder border, ZebraRows zebra)
{
    auto source = std::make_shared<const ItemRows>(
        ItemRows{fonts, items, options, zebra, headerRow(fonts, {"S/No", "Item Name", "Price", "Time"}, options)});
    auto rowAt = [source](qsizetype r) -> TableRow {
        const ItemRows &s = *source;
        if (r == 0)
            return s.header;
        const auto i = size_t(r - 1);
        const auto &item = s.items[i];
        CellOptions name = s.options;
        name.rtl = isRightToLeft(item.itemName);
        TableRow row;
        row.cells = {cell(s.fonts, QString::number(i + 1), s.options), cell(s.fonts, item.itemName, name),
                     cell(s.fonts, QString::number(item.price), s.options), cell(s.fonts, item.time, s.options)};
        const bool shaded = s.zebra == ZebraRows::Even ? (i % 2 == 1) : (i % 2 == 0);
        if (shaded)
            row.fill = Zebra;
        return row;
    };
    return table(qsizetype(items.size()) + 1, std::move(rowAt), itemColumns(), border, true, 1);
}

// The grand total of a weekly or monthly receipt: the sum of its day totals.
qint64 periodTotal(const ReceiptDays &days)
{
    BookTotals::Sum total;
    for (const auto &day : days)
        total.add(BookTotals::ofItems(day.items));
    return total.value();
}

WidgetPtr dayTotalLine(qint64 total)
{
    return text(QStringLiteral("Day Total: Rs. ") + QString::number(total), {{}, {}, {}, true, Brand});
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

enum class Period { Week, Month };

// The weekly and the monthly receipt: a section per date (title, table, day total) and the grand
// total. The week's sections are unframed with smaller cells; the month's are watermarked boxes.
// A long table continues on the next page either way. start is the listed period's first day.
QCoro::Task<ReportResult> generatePeriodReceipt(Period period, ReceiptDays days, QDate start)
{
    const bool weekly = period == Period::Week;
    if (days.empty())
        co_return ReportResult::noData(weekly ? QStringLiteral("No weekly data to generate PDF")
                                              : QStringLiteral("No monthly data to generate PDF"));
    const ReportFonts fonts = co_await loadReportFonts();
    QImage logo;
    if (!weekly)
        logo = co_await loadLogo();
    const QString generatedAt = Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);
    const qint64 grandTotal = periodTotal(days);

    MultiPage page = reportPage(reportTheme(fonts), footer(FooterVariant::B, generatedAt));
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = weekly
            ? QStringList{QStringLiteral("Weekly Receipt"), QStringLiteral("Week: ") + weekRange(start)}
            : QStringList{QStringLiteral("Monthly Receipt"), QStringLiteral("Month: ") + monthRange(start)};
        Widgets blocks{headerBand(fonts, band), vspace(16)};
        CellOptions options; // 11 points, 4 and 6, centred
        if (weekly) {
            options.size = 10;
            options.centred = false;
        }
        for (size_t d = 0; d < days.size(); ++d) {
            const ReceiptDay &day = days[d];
            const QDate date = keyDate(day);
            Widgets content{dayTitle(date), vspace(8),
                            itemTable(fonts, day.items, options, TableBorder::uniform(0.8), ZebraRows::Odd), vspace(6),
                            dayTotalLine(BookTotals::ofItems(day.items))};
            blocks.push_back(weekly
                                 ? section({}, {}, std::move(content), Align::Start, nullptr, continuedDayTitle(date))
                                 : watermarkedBox(logo, std::move(content), Align::Start, continuedDayTitle(date)));
            if (d + 1 < days.size())
                blocks.push_back(vspace(16));
        }
        blocks.push_back(grandTotalBar(QStringLiteral("Rs. ") + QString::number(grandTotal), 16));
        return blocks;
    };
    auto doc = makeDocument(std::move(page));
    co_return ReportResult{ReportDocument{doc, weekly ? weeklyFileName(start) : monthlyFileName(start)}, {}};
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

QString weeklyFileName(QDate monday)
{
    return QStringLiteral("Weekly_Receipt_") + Formatting::date(monday, u"dd_MMM_yyyy") + QStringLiteral(".pdf");
}

QString monthlyFileName(QDate month)
{
    return QStringLiteral("Monthly_Receipt_") + Formatting::date(month, Formatting::MonthYearFile)
        + QStringLiteral(".pdf");
}

QString weekRange(QDate monday)
{
    return Formatting::date(monday, Formatting::DayMonth) + QStringLiteral(" - ")
        + Formatting::date(monday.addDays(6), Formatting::DayMonthYear);
}

QString monthRange(QDate month)
{
    return Formatting::date(month, Formatting::MonthYearLong);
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

    const qint64 grandTotal = BookTotals::ofItems(*items);
    const auto count = qint64(items->size());
    const QString generatedAt = Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);

    MultiPage page = reportPage(reportTheme(fonts), footer(FooterVariant::A));
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = {QStringLiteral("Receipt")};
        band.rightLine = QStringLiteral("Date: ") + headerDate;
        band.leadingSpace = true;
        CellOptions options; // 11 points, 4 and 6, centred
        options.font = fonts.naskh;
        // One box for the whole receipt; a long table continues in a box on the next page, and the
        // summary follows its last row.
        Widgets content{itemTable(fonts, *items, options, TableBorder::framed(), ZebraRows::Even), vspace(12),
                        summaryRow(count, QString::number(grandTotal)), vspace(14), generatedAtLine(generatedAt)};
        return {headerBand(fonts, band), vspace(16),
                watermarkedBox(logo, std::move(content), Align::Center, continuedDayTitle(*date))};
    };
    auto doc = makeDocument(std::move(page));
    co_return ReportResult{ReportDocument{doc, dailyFileName(*date)}, {}};
}

QCoro::Task<ReportResult> generateWeeklyReceipt(ReceiptDays days, QDate monday)
{
    return generatePeriodReceipt(Period::Week, std::move(days), monday);
}

QCoro::Task<ReportResult> generateMonthlyReceipt(ReceiptDays days, QDate month)
{
    return generatePeriodReceipt(Period::Month, std::move(days), QDate(month.year(), month.month(), 1));
}

QCoro::Task<ReportResult> generateDailyReceipt(const DailyBook &book, const QString &dateKey)
{
    const SharedDailyItems list = book._dailyItems.value(dateKey);
    return generateDailyReceipt(dateKey, list ? std::optional<DailyItemList>(*list) : std::nullopt);
}

// The receipts name the week and the month they list, which the book's range texts do not (those
// name the current ones); these follow the book's own choice of the listed period.
QCoro::Task<ReportResult> generateWeeklyReceipt(const DailyBook &book)
{
    const QDate reference = (book._selectedWeek ? *book._selectedWeek : book._getLatestWeekWithData()).date();
    return generateWeeklyReceipt(receiptDays(book._getWeeklyData()), reference.addDays(1 - reference.dayOfWeek()));
}

QCoro::Task<ReportResult> generateMonthlyReceipt(const DailyBook &book)
{
    const QDate month = book._selectedMonth ? book._selectedMonth->date() : Clock::instance().now().date();
    return generateMonthlyReceipt(receiptDays(book._getMonthlyData()), month);
}

} // namespace Reports
