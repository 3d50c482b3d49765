/*
 * Builds the cash-book statement as a PDF document from a copy of the book.
 * generateCashbookStatement refuses an empty view, waits for the fonts, then sets up one page
 * whose build step stacks the header band, the summary box and the table. The totals are the
 * book's own, while the table lists its filtered transactions. Table rows are made on demand from
 * a shared, read-only StatementRows, so they don't depend on the coroutine still being alive.
 * Summary and rows both format amounts through statementNumber.
 */
#include "reports/cashbook_statement.h"

#include "core/clock.h"
#include "core/formatting.h"

namespace Reports {

using namespace Pdf;

namespace {

const QColor CreditGreen = QColor(0x4C, 0xAF, 0x50);
const QColor DebitRed = QColor(0xF4, 0x43, 0x36);
const QColor StatementBorder = QColor(0xE0, 0xE0, 0xE0);

// One labelled amount of the summary box.
WidgetPtr _buildPdfSummaryItem(const QString &label, const QColor &color, double amount)
{
    return column({text(label, {{}, {}, 10, false, Muted}),
                   text(QStringLiteral("Rs. ") + statementNumber(amount), {{}, {}, 14, true, color})},
                  Align::Center);
}

// The three figures are read from the book, not added up from the rows, so they agree with the
// table only if the book's totals were worked out for the same filtered transactions.
WidgetPtr summaryBox(const CashBook &book)
{
    Decoration d;
    d.borderColor = BorderGrey;
    d.borderWidth = 1;
    d.radius = 8;
    return container(d, Edges::all(12),
                     row({_buildPdfSummaryItem(QStringLiteral("Total Credit"), CreditGreen, book._totalCredit),
                          _buildPdfSummaryItem(QStringLiteral("Total Debit"), DebitRed, book._totalDebit),
                          _buildPdfSummaryItem(QStringLiteral("Net Balance"), Brand, book._balance)},
                         MainAxis::SpaceAround),
                     true);
}

QString rowDate(const CashTransaction &t)
{
    // An unreadable stored date is printed as it is stored rather than dropped.
    return t.dated ? Formatting::dateTime(t.date, Formatting::ShortDate) : CashBook::listDateText(t);
}

// What the statement's rows are built from.
struct StatementRows {
    ReportFonts fonts;
    CashTransactions transactions;
    // Both lists run parallel to transactions: entry i of each belongs to transaction i, so the
    // three must keep the same length and order.
    QStringList dates, amounts; // formatted once: a row is built for measuring and for painting
    CellOptions data;
    TableRow header;
};

// Rows are built when they are measured and painted: a statement of every transaction holds no
// cells between the two. Dates and amounts keep their width; a long remark wraps in its column.
WidgetPtr statementTable(const ReportFonts &fonts, const CashTransactions &transactions)
{
    CellOptions header;
    header.size = 10;
    header.bold = true;
    CellOptions data;
    data.size = 9;
    QStringList dates, amounts;
    dates.reserve(qsizetype(transactions.size()));
    amounts.reserve(qsizetype(transactions.size()));
    const CashTransaction *previous = nullptr;
    for (const auto &t : transactions) {
        // Most days hold several movements: one date text serves the rows of a day.
        const bool sameDay = previous && previous->dated && t->dated && previous->date.date() == t->date.date();
        // dates.last() is never reached on an empty list, because previous is null for the first
        // row. With three dated rows on 5 March, the first is formatted and the next two reuse its
        // text; an undated row goes through rowDate each time.
        dates << (sameDay ? dates.last() : rowDate(*t));
        amounts << statementNumber(t->amount);
        previous = t.get();
    }
    // The row builder shares ownership of this data, so it stays valid after statementTable has
    // returned and its reference parameters are gone.
    auto source = std::make_shared<const StatementRows>(
        StatementRows{fonts, transactions, std::move(dates), std::move(amounts), data,
                      headerRow(fonts, {"Date", "Remark/Description", "Credit (+)", "Debit (-)"}, header)});
    auto rowAt = [source](qsizetype r) -> TableRow {
        const StatementRows &s = *source;
        if (r == 0)
            return s.header;
        // Row 0 is the header, so table row 1 shows transaction 0.
        const auto i = size_t(r - 1);
        const CashTransaction &t = *s.transactions[i];
        // A copy, so that the right-to-left setting of one remark doesn't carry over to the other
        // cells or rows.
        CellOptions remark = s.data;
        remark.rtl = isRightToLeft(t.remark);
        const QString &amount = s.amounts[qsizetype(i)];
        TableRow row;
        // The credit flag alone picks the amount's column, and the other one stays blank. The cell
        // order must match the header texts and the column widths.
        row.cells = {cell(s.fonts, s.dates[qsizetype(i)], s.data), cell(s.fonts, t.remark, remark),
                     cell(s.fonts, t.credit ? amount : QString(), s.data),
                     cell(s.fonts, t.credit ? QString() : amount, s.data)};
        // Shades the second, fourth and later even transactions: table row 2 has i = 1.
        if (i % 2 == 1)
            row.fill = Zebra;
        return row;
    };
    // One row more than there are transactions, for the header.
    return table(qsizetype(transactions.size()) + 1, std::move(rowAt),
                 {ColumnWidth::intrinsic(), ColumnWidth::intrinsicWrapping(), ColumnWidth::intrinsic(),
                  ColumnWidth::intrinsic()},
                 TableBorder::uniform(0.5, StatementBorder), true, 1);
}

} // namespace

QString statementNumber(double value)
{
    return Formatting::decimal(value, u"#,##0.###");
}

QString cashbookStatementFileName(const QDateTime &currentDate)
{
    return QStringLiteral("Cashbook_Statement_") + Formatting::dateTime(currentDate, Formatting::MonthYearFile)
        + QStringLiteral(".pdf");
}

QString cashbookStatementSubtitle(const CashBook &book)
{
    // A view that is neither monthly nor yearly keeps this bare title.
    QString subtitle = QStringLiteral("Cashbook Statement");
    if (book._viewMode == CashBook::ViewMode::Monthly)
        subtitle += QStringLiteral(" (Monthly: ") + Formatting::dateTime(book._currentDate, Formatting::MonthYear)
            + QLatin1Char(')');
    else if (book._viewMode == CashBook::ViewMode::Yearly)
        subtitle += QStringLiteral(" (Yearly: ") + Formatting::dateTime(book._currentDate, Formatting::Year)
            + QLatin1Char(')');
    return subtitle;
}

QCoro::Task<ReportResult> generateCashbookStatement(CashBook book)
{
    // Checked before the fonts are loaded, so an empty view costs no loading.
    if (book._filteredTransactions.empty())
        co_return ReportResult::noData(QStringLiteral("No transactions to export"));
    const ReportFonts fonts = co_await loadReportFonts();
    // Read once, so the printed date and the period text rest on the same moment.
    const QDateTime now = Clock::instance().now();
    const QString headerDate = Formatting::dateTime(now, Formatting::DayMonthYearDashed);
    const QString period = book.statementPeriod(now.date());

    MultiPage page = reportPage(reportTheme(fonts, false));
    // Captures this coroutine's locals by reference, so it may run only while the coroutine's
    // frame exists.
    page.build = [&]() -> Widgets {
        HeaderBand band;
        // The period in words under the view's name, so a printed statement says what it covers.
        band.subtitles = {cashbookStatementSubtitle(book), period};
        band.rightLine = QStringLiteral("Date: ") + headerDate;
        band.titleSize = 30;
        band.titleGap = 0;
        band.inner = Edges::all(16);
        return {headerBand(fonts, band), vspace(20), summaryBox(book), vspace(20),
                statementTable(fonts, book._filteredTransactions)};
    };
    auto doc = std::make_shared<Document>();
    doc->addPage(std::move(page));
    // The file is named after the book's reference date, not the printing date: a March 2025
    // statement made in April still gets Mar_2025.
    co_return ReportResult{ReportDocument{doc, cashbookStatementFileName(book._currentDate)}, {}};
}

} // namespace Reports
