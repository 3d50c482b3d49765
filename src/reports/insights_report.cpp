/*
 * Turns a spending book and a cash book into the insights PDF of one month or one year.
 * generateInsightsReport indexes the book in a SpendingInsights, loads the fonts and hands the
 * page a build callback, which picks monthBlocks or yearBlocks; both finish through appendTables
 * with the top items and the cash flow. A chart is a borderless table whose bar row consists of
 * BarCell widgets sharing one maximum and one average, so the layout engine handles charts like
 * other tables. The text helpers below the generators' blocks also fix which dates the caller has
 * to supply: the comparisons and the trend chart reach back before the period itself.
 */
#include "reports/insights_report.h"

#include "books/spending_insights.h"
#include "core/clock.h"
#include "core/formatting.h"
#include "reports/cashbook_statement.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Reports {

using namespace Pdf;

namespace {

// Light fills that print well on any printer; the average line is the brand navy.
const QColor SpendingFill = QColor(0x9F, 0xA8, 0xDA);
const QColor MoneyInFill = QColor(0xA5, 0xD6, 0xA7);
const QColor MoneyOutFill = QColor(0xEF, 0x9A, 0x9A);
const QColor TableBorderGrey = QColor(0xE0, 0xE0, 0xE0);
// In points, and used twice: as the height a cell reports in layout and as the height of the
// largest value in heightOf. Both must use the same number, or bars would leave their cell.
constexpr double ChartHeight = 110;

// One column of a bar chart: its bars side by side, drawn from the bottom up against the chart's
// largest value, and the chart's average as a dashed line across the whole cell. The cells of a
// chart stand edge to edge, so their pieces of the average line join into one.
class BarCell final : public Widget {
public:
    // A negative or zero value takes its slot but draws no bar, so the other bars of the column
    // keep their place.
    struct Bar {
        double value = 0;
        QColor fill;
    };
    BarCell(std::vector<Bar> bars, double max, std::optional<double> average)
        : m_bars(std::move(bars))
        , m_max(max)
        , m_average(average)
    { }

    // Keeps the size for paint, which has no width of its own to go by; a cell has to be laid out
    // before it is painted.
    QSizeF layout(const Context &, double maxWidth, double) override
    {
        // An unbounded width has no share to fill, so the cell then asks for 12 points per bar: 24
        // for the money in and money out pair.
        m_size = QSizeF(std::isfinite(maxWidth) ? maxWidth : 12.0 * double(m_bars.size()), ChartHeight);
        return m_size;
    }

    void paint(QPainter &painter, QPointF at) const override
    {
        painter.save();
        painter.setPen(Qt::NoPen);
        const double width = m_size.width();
        const double bottom = at.y() + ChartHeight;
        // The margin on either side is 3 points but at most 15 % of the cell, so narrow columns
        // keep room for their bars. A cell 40 wide with two bars has a gap of 3 and slots of (40 -
        // 6) / 2 = 17; a cell 10 wide has a gap of 1.5.
        const double gap = std::min(3.0, width * 0.15);
        // The lower bound of 1 avoids a division by zero for a column without bars.
        const double slot = (width - 2 * gap) / double(std::max<size_t>(m_bars.size(), 1));
        for (size_t i = 0; i < m_bars.size(); ++i) {
            const double h = heightOf(m_bars[i].value);
            // The painter's y grows downwards, so a bar's rectangle starts h above the baseline
            // and reaches down to it.
            painter.fillRect(QRectF(at.x() + gap + slot * double(i), bottom - h, slot, h), m_bars[i].fill);
        }
        painter.setPen(QPen(BorderGrey, 0.5));
        painter.drawLine(QPointF(at.x(), bottom), QPointF(at.x() + width, bottom));
        // Drawn after the bars so that the line stays visible across them. An average of zero
        // would lie on the baseline and is left out like a missing one.
        if (m_average && *m_average > 0) {
            // The flat cap ends the line exactly at the cell's edge; another cap would reach into
            // the neighbouring cell.
            QPen dashed(Brand, 0.8, Qt::DashLine, Qt::FlatCap);
            painter.setPen(dashed);
            const double y = bottom - heightOf(*m_average);
            painter.drawLine(QPointF(at.x(), y), QPointF(at.x() + width, y));
        }
        painter.restore();
    }

private:
    // Scales a value to points. With a maximum of 400, a value of 100 gives 27.5 points, while a
    // value of 1 would give 0.275 and is raised to 0.75. The first test also keeps an all-zero
    // chart from dividing by zero, and the inner minimum holds a value above the maximum at the
    // chart's top.
    double heightOf(double value) const
    {
        if (m_max <= 0 || value <= 0)
            return 0;
        // The smallest amount still shows as a sliver, so a day with spending never looks empty.
        return std::max(0.75, std::min(value, m_max) / m_max * ChartHeight);
    }

    std::vector<Bar> m_bars;
    // The largest value of the whole chart, not of this cell; the heights of neighbouring columns
    // compare only because barChart passes the same one to all of them.
    double m_max;
    std::optional<double> m_average;
};

struct ChartColumn {
    std::vector<BarCell::Bar> bars;
    QString label;     // under the bars
    QString valueText; // over the bars; the row is left out when every column's is empty
};

WidgetPtr small(const QString &content, double size = 7, bool bold = false)
{
    return align(Align::Center, text(content, {{}, {}, size, bold, Muted}, Align::Center));
}

// A borderless table: an optional row of amounts, the bars, the labels. Inside a column it moves
// to the next page whole rather than leave its bars apart from their labels.
WidgetPtr barChart(const std::vector<ChartColumn> &columns, std::optional<double> average = std::nullopt)
{
    // Starting from the average keeps the dashed line inside the chart even when no bar reaches
    // it.
    double max = average.value_or(0);
    bool valued = false;
    for (const auto &c : columns) {
        for (const auto &b : c.bars)
            max = std::max(max, b.value);
        valued = valued || !c.valueText.isEmpty();
    }
    // The bars go to the last row but one, which is row 1 of three with amounts and row 0 of two
    // without. The first row takes amounts only when there are three, otherwise it is the bars'
    // row. Once one column has an amount, the others get an empty cell so that the columns stay
    // aligned.
    std::vector<TableRow> rows(valued ? 3 : 2);
    for (const auto &c : columns) {
        if (valued)
            rows.front().cells.push_back(small(c.valueText, 6.5));
        rows.at(rows.size() - 2).cells.push_back(std::make_shared<BarCell>(c.bars, max, average));
        rows.back().cells.push_back(small(c.label));
    }
    // Equal shares and no border let the cells touch, which the pieces of the average line rely
    // on.
    return column({table(std::move(rows), std::vector<ColumnWidth>(columns.size(), ColumnWidth::share(1)),
                         TableBorder::uniform(0))});
}

WidgetPtr title(const QString &content)
{
    return padding(Edges::only(0, 18, 0, 8), text(content, {{}, {}, 14, true, Brand}));
}

WidgetPtr sentence(const QString &content)
{
    return padding(Edges::only(0, 2, 0, 4), text(content, {{}, {}, 11, false, Muted}));
}

WidgetPtr note(const QString &content)
{
    return padding(Edges::only(0, 6, 0, 0), text(content, {{}, {}, 9, false, Muted}));
}

// Three labelled figures in a framed row, as the statement's summary box.
WidgetPtr figures(const std::vector<std::pair<QString, QString>> &items)
{
    Widgets cells;
    for (const auto &[label, value] : items)
        cells.push_back(
            column({text(label, {{}, {}, 10, false, Muted}), text(value, {{}, {}, 13, true, Brand})}, Align::Center));
    Decoration d;
    d.borderColor = BorderGrey;
    d.borderWidth = 1;
    d.radius = 8;
    return container(d, Edges::all(10), row(std::move(cells), MainAxis::SpaceAround), true);
}

QString rupees(double value)
{
    return Formatting::reportRupees(value);
}

// The month has to be 1 to 12, since the name is formatted from the first day of that month; the 0
// that stands for a whole year would give an invalid date.
QString monthName(int year, int month, bool withYear)
{
    return Formatting::date(QDate(year, month, 1), withYear ? Formatting::MonthYearLong : u"MMMM");
}

TableRow tableHeader(const ReportFonts &fonts, const QStringList &titles)
{
    CellOptions options;
    options.size = 10;
    options.bold = true;
    TableRow header;
    for (const auto &t : titles)
        header.cells.push_back(cell(fonts, t, options));
    header.fill = ItemsFill;
    return header;
}

WidgetPtr topItemsTable(const ReportFonts &fonts, const std::vector<SpendingInsights::ItemGroup> &groups)
{
    std::vector<TableRow> rows{tableHeader(
        fonts, {QStringLiteral("Item"), QStringLiteral("Count"), QStringLiteral("Total"), QStringLiteral("Share")})};
    CellOptions data;
    data.size = 10;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto &g = groups[i];
        CellOptions name = data;
        name.centred = false;
        // Decided for each name by itself, as one table may mix items written in either direction.
        name.rtl = isRightToLeft(g.name);
        TableRow row;
        // The share is a fraction of 1, so 0.125 is shown as "12.5 %".
        row.cells = {cell(fonts, g.name, name), cell(fonts, Formatting::decimal(double(g.count), u"#,##0"), data),
                     cell(fonts, rupees(double(g.total)), data),
                     cell(fonts, Formatting::decimal(g.share * 100, u"0.0") + QStringLiteral(" %"), data)};
        if (i % 2 == 1)
            row.fill = Zebra;
        rows.push_back(std::move(row));
    }
    return table(std::move(rows),
                 {ColumnWidth::share(1), ColumnWidth::intrinsic(), ColumnWidth::intrinsic(), ColumnWidth::intrinsic()},
                 TableBorder::uniform(0.5, TableBorderGrey), true, 1);
}

// Gives either a heading with one sentence or the chart and the month table. A month's report also
// gets the flow of its whole year, because appendTables passes only the year.
Widgets cashFlowBlocks(const ReportFonts &fonts, const CashTransactions &cash, int year)
{
    const QString heading = QStringLiteral("Cash book %1").arg(year);
    const auto months = cashFlowOfYear(cash, year);
    // Looks at the movements and not at the balance, since a balance carried over from earlier
    // years can be there without any transaction in this one. The sentence then mentions that
    // balance if it is not zero.
    const bool moved = std::any_of(months.begin(), months.end(),
                                   [](const CashMonth &m) { return m.moneyIn != 0 || m.moneyOut != 0; });
    if (!moved) {
        QString words = QStringLiteral("No cash-book transactions in %1.").arg(year);
        if (months.back().balance != 0)
            words += QStringLiteral(" Balance: Rs. ") + statementNumber(months.back().balance);
        return {title(heading), sentence(words)};
    }

    std::vector<ChartColumn> columns;
    columns.reserve(months.size());
    // The empty value text makes barChart leave out its row of amounts; the table below the chart
    // gives them.
    for (const auto &m : months)
        columns.push_back({{{m.moneyIn, MoneyInFill}, {m.moneyOut, MoneyOutFill}},
                           Formatting::date(QDate(year, m.month, 1), u"MMM"),
                           {}});
    std::vector<TableRow> rows{tableHeader(
        fonts,
        {QStringLiteral("Month"), QStringLiteral("Money in"), QStringLiteral("Money out"), QStringLiteral("Balance")})};
    CellOptions data;
    data.size = 10;
    auto amount = [](double v) { return QStringLiteral("Rs. ") + statementNumber(v); };
    for (const auto &m : months) {
        TableRow row;
        row.cells = {cell(fonts, monthName(year, m.month, false), data), cell(fonts, amount(m.moneyIn), data),
                     cell(fonts, amount(m.moneyOut), data), cell(fonts, amount(m.balance), data)};
        // Shades February, April and so on, the same second-row rhythm as the zero-based i % 2 ==
        // 1 in the top items table.
        if (m.month % 2 == 0)
            row.fill = Zebra;
        rows.push_back(std::move(row));
    }
    // The chart and its heading stay together; the table may continue on the next page.
    return {column({title(heading), barChart(columns),
                    note(QStringLiteral("Green: money in, red: money out. The balance carries every earlier year."))}),
            vspace(8),
            table(std::move(rows), std::vector<ColumnWidth>(4, ColumnWidth::share(1)),
                  TableBorder::uniform(0.5, TableBorderGrey), true, 1)};
}

Widgets topItemsBlocks(const ReportFonts &fonts, const SpendingInsights &insights, InsightsPeriod period,
                       const QString &periodName)
{
    // Both ends of the period are passed as dates, so a month and a whole year take the same path
    // here.
    const auto top = insights.topItems(period.first(), period.last(), 10);
    if (top.empty())
        return {title(QStringLiteral("Top items")), sentence(QStringLiteral("No items in %1.").arg(periodName))};
    return {title(QStringLiteral("Top items")), topItemsTable(fonts, top)};
}

// The months of the chart, with their average as the dashed line.
WidgetPtr monthsChart(const std::vector<SpendingInsights::MonthTotal> &months, double average)
{
    // For the twelve months to February 2026 the labels run "Mar 2025", "Apr" up to "Dec", then
    // "Jan 2026" and "Feb".
    std::vector<ChartColumn> columns;
    for (size_t i = 0; i < months.size(); ++i) {
        const auto &m = months[i];
        // A year under the first month and every January, so a chart across two years reads.
        const bool withYear = i == 0 || m.month == 1;
        // A month without spending gets an empty amount rather than a 0; if that holds for every
        // month, the row of amounts disappears.
        columns.push_back({{{double(m.total), SpendingFill}},
                           Formatting::date(QDate(m.year, m.month, 1), withYear ? u"MMM yyyy" : u"MMM"),
                           m.total > 0 ? Formatting::decimal(double(m.total), u"#,##0") : QString()});
    }
    return barChart(columns, average);
}

// What the months' chart's dashed line stands for.
WidgetPtr averageNote(double average)
{
    return note(QStringLiteral("Dashed line: the average of the 12 months, ") + rupees(average)
                + QStringLiteral(" a month."));
}

// The blocks every period ends with: its top items, then the cash book's year.
void appendTables(Widgets &blocks, const ReportFonts &fonts, const SpendingInsights &insights,
                  const CashTransactions &cash, InsightsPeriod period, const QString &name)
{
    for (auto &b : topItemsBlocks(fonts, insights, period, name))
        blocks.push_back(std::move(b));
    for (auto &b : cashFlowBlocks(fonts, cash, period.year))
        blocks.push_back(std::move(b));
}

Widgets monthBlocks(const ReportFonts &fonts, const SpendingInsights &insights, const CashTransactions &cash,
                    InsightsPeriod period, QDate bookFirst)
{
    const int year = period.year, month = period.month;
    const QString name = monthName(year, month, true);
    // Date arithmetic carries the year along: for January 2026 this is 1 December 2025, so year
    // and month below must both come from it.
    const QDate previous = period.first().addMonths(-1);
    const qint64 total = insights.monthTotal(year, month);
    const qint64 before = insights.monthTotal(previous.year(), previous.month());
    const QDate today = Clock::instance().now().date();
    // Counted from the same three dates that averagePerDay gets, so that the figure shows a dash
    // when there is no day to divide by.
    const qint64 days = BookTotals::daysCounted(period.first(), period.last(), today);

    Widgets blocks;
    // Asks for items and not for a total, so a month whose items add up to zero still gets its
    // chart and figures.
    if (insights.monthItemCount(year, month) == 0) {
        blocks.push_back(title(QStringLiteral("Spending per day")));
        blocks.push_back(sentence(QStringLiteral("No spending in %1.").arg(name)));
    } else {
        const auto totals = insights.dayTotals(year, month);
        std::vector<ChartColumn> columns;
        // The totals are indexed from 0, day 1 being the first, hence d + 1 as the label.
        for (size_t d = 0; d < totals.size(); ++d)
            columns.push_back({{{double(totals[d]), SpendingFill}}, QString::number(d + 1), {}});
        // The year is named only when it differs: a report of March 2026 compares with "February",
        // one of January 2026 with "December 2025".
        const QString beforeName = monthName(previous.year(), previous.month(), previous.year() != year);
        blocks.push_back(
            column({title(QStringLiteral("Spending per day")),
                    figures({{QStringLiteral("Total"), rupees(double(total))},
                             {QStringLiteral("Average per day"),
                              days > 0 ? rupees(insights.averagePerDay(period.first(), period.last(), today))
                                       : QStringLiteral("-")},
                             {QStringLiteral("Change"), changeText(total, before, beforeName)}}),
                    vspace(10), barChart(columns)}));
    }

    // Twelve months ending with the period's own, so this chart can have bars even when the month
    // itself has no spending.
    const auto months = insights.monthTotals(year, month, 12);
    const bool anyMonth
        = std::any_of(months.begin(), months.end(), [](const SpendingInsights::MonthTotal &m) { return m.total != 0; });
    if (!anyMonth) {
        blocks.push_back(title(QStringLiteral("Spending per month")));
        blocks.push_back(sentence(QStringLiteral("No spending in the 12 months to %1.").arg(name)));
    } else {
        // Covers the same twelve months as the chart: for December 2026 it runs from 1 January to
        // 31 December 2026. A different span would put the dashed line at odds with the bars.
        const double average = insights.averagePerMonth(period.first().addMonths(-11), period.last(), today, bookFirst);
        blocks.push_back(
            column({title(QStringLiteral("Spending per month")), monthsChart(months, average), averageNote(average)}));
    }

    appendTables(blocks, fonts, insights, cash, period, name);
    return blocks;
}

Widgets yearBlocks(const ReportFonts &fonts, const SpendingInsights &insights, const CashTransactions &cash,
                   InsightsPeriod period, QDate bookFirst)
{
    const int year = period.year;
    const QString name = QString::number(year);
    const qint64 total = insights.yearTotal(year);
    const QDate today = Clock::instance().now().date();
    // A valid bookFirst wins because the book handed in may be only a part, whose own first date
    // would be too late. Without one, the first date of the data is used.
    const int months = BookTotals::monthsCounted(period.first(), period.last(),
                                                 bookFirst.isValid() ? bookFirst : insights.firstDate(), today);
    const double average = insights.averagePerMonth(period.first(), period.last(), today, bookFirst);

    Widgets blocks;
    // Twelve months ending in December are exactly January to December of the year.
    const auto totals = insights.monthTotals(year, 12, 12);
    const bool any = std::any_of(totals.begin(), totals.end(), [&](const SpendingInsights::MonthTotal &m) {
        return insights.monthItemCount(m.year, m.month) > 0;
    });
    if (!any) {
        blocks.push_back(title(QStringLiteral("Spending per month")));
        blocks.push_back(sentence(QStringLiteral("No spending in %1.").arg(name)));
    } else {
        WidgetPtr chart = monthsChart(totals, average);
        blocks.push_back(
            column({title(QStringLiteral("Spending per month")),
                    figures({{QStringLiteral("Total"), rupees(double(total))},
                             {QStringLiteral("Average per month"), months > 0 ? rupees(average) : QStringLiteral("-")},
                             {QStringLiteral("Change"),
                              changeText(total, insights.yearTotal(year - 1), QString::number(year - 1))}}),
                    vspace(10), chart, averageNote(average)}));
    }
    appendTables(blocks, fonts, insights, cash, period, name);
    return blocks;
}

} // namespace

// Reads "2026" as the whole year with month 0 and "2026-03" as March 2026. Other text gives
// nullopt, which the caller has to tell apart from the empty text that stands for the current
// month.
std::optional<InsightsPeriod> InsightsPeriod::fromText(const QString &text)
{
    if (text.isEmpty()) {
        const QDate today = Clock::instance().now().date();
        return InsightsPeriod{today.year(), today.month()};
    }
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    if (year.match(text).hasMatch() && text.toInt() >= 1)
        return InsightsPeriod{text.toInt(), 0};
    // The appended day turns "2026-03" into "2026-03-01" for the date parser. The length check
    // holds the input to seven characters, so "2026-3" is refused whatever the parser accepts.
    if (const auto first = Formatting::parseDate(text + QStringLiteral("-01")); first && text.size() == 7)
        return InsightsPeriod{first->year(), first->month()};
    return std::nullopt;
}

QDate insightsFirstDate(InsightsPeriod period)
{
    // For March 2026 this is 1 April 2025, the first bar of the twelve-month chart, and February
    // for the comparison lies within it. For 2026 it is 1 January 2025, so that yearTotal of the
    // year before is complete. A chart reaching further back needs an earlier date here.
    return period.wholeYear() ? QDate(period.year - 1, 1, 1) : period.first().addMonths(-11);
}

QString insightsFileName(InsightsPeriod period)
{
    return QStringLiteral("Insights_")
        + (period.wholeYear() ? QString::number(period.year)
                              : Formatting::date(period.first(), Formatting::MonthYearFile))
        + QStringLiteral(".pdf");
}

QString changeText(qint64 total, qint64 before, const QString &beforeName)
{
    // Also keeps the division below from meeting a zero.
    if (before <= 0)
        return QStringLiteral("Nothing spent in ") + beforeName;
    // 1120 after 1000 gives 12, and 950 after 1000 gives -5. A small drop such as 999 after 1000
    // rounds to negative zero; adding 0.0 makes that a plain zero, so no minus sign can come from
    // it.
    const double percent = std::round((double(total) - double(before)) * 100.0 / double(before)) + 0.0;
    const QString number = Formatting::decimal(percent, u"#,##0");
    // The sign follows the rounded number: 1004 after 1000 is "0 %" without a plus. A minus comes
    // with the number itself.
    return (percent > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" % on ") + beforeName;
}

// The book and the transactions are taken by value because the coroutine may be suspended while
// the fonts load; references could outlive the caller's data.
QCoro::Task<ReportResult> generateInsightsReport(DayMap book, CashTransactions cash, InsightsPeriod period,
                                                 QDate bookFirst)
{
    SpendingInsights insights;
    insights.rebuild(book);
    const ReportFonts fonts = co_await loadReportFonts();
    // Read once for both texts, so the date in the header and the time in the footer belong to the
    // same moment.
    const QDateTime now = Clock::instance().now();
    const QString headerDate = Formatting::dateTime(now, Formatting::DayMonthYearDashed);
    const QString generatedAt = Formatting::dateTime(now, Formatting::TimeOfDay);

    MultiPage page = reportPage(reportTheme(fonts, false), footer(FooterVariant::B, generatedAt));
    // Captures locals by reference, which holds because addPage calls it at once and then drops
    // it. Keeping it for a later call would leave it with dangling references.
    page.build = [&]() -> Widgets {
        HeaderBand band;
        band.subtitles = {QStringLiteral("Insights"),
                          period.wholeYear() ? QStringLiteral("Year: ") + QString::number(period.year)
                                             : QStringLiteral("Month: ") + monthName(period.year, period.month, true)};
        band.rightLine = QStringLiteral("Date: ") + headerDate;
        // The band is an ordinary first block of the flow, so it appears on the first page only,
        // unlike the footer.
        Widgets blocks{headerBand(fonts, band)};
        for (auto &b : period.wholeYear() ? yearBlocks(fonts, insights, cash, period, bookFirst)
                                          : monthBlocks(fonts, insights, cash, period, bookFirst))
            blocks.push_back(std::move(b));
        return blocks;
    };
    auto doc = std::make_shared<Document>();
    // Lays the blocks out now and throws a LayoutError when a part that cannot be split is taller
    // than a page; it is not caught here and reaches whoever awaits the task.
    doc->addPage(std::move(page));
    co_return ReportResult{ReportDocument{doc, insightsFileName(period)}, {}};
}

} // namespace Reports
