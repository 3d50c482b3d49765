// The cash-book statement of every transaction (20,000 over ten years), laid out and written to
// PDF bytes, against its floor: the same texts drawn row by row onto as many pages by a plain
// QPdfWriter program, with no layout at all.
#include "allocation_counter.h"
#include "bench_app.h"
#include "books/cash_book.h"
#include "core/console.h"
#include "core/formatting.h"
#include "core/records.h"
#include "core/run_to_end.h"
#include "fakes/fixed_clock.h"
#include "reports/cashbook_statement.h"
#include "reports/report_layout.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ctime>

namespace {

constexpr int Count = 20000;

// 20,000 transactions over ten years, newest first; one remark in fifty runs to 140 characters.
struct Statement {
    Statement()
    {
        ensureBenchApp();
        Formatting::setTimeZone("Europe/Berlin");
        Console::setSink([](const QString &) {});
        Clock::setInstance(&clock);
        Json entries = Json::array();
        const QDateTime newest = clock.now();
        const QString longRemark = QStringLiteral("Paid the plumber for the kitchen sink, the bathroom tap and the "
                                                  "long pipe under the stairs; receipt kept in the blue folder")
                                       .leftJustified(140, QLatin1Char('.'));
        for (int i = 0; i < Count; ++i) {
            const QDateTime when = newest.addSecs(-qint64(i) * 15768);
            const QString remark = i % 50 == 7 ? longRemark : QStringLiteral("Transaction %1").arg(i);
            entries.push_back(Json{{"date", Records::LocalDateTime{when, 0}.toIsoText().toStdString()},
                                   {"remark", remark.toStdString()},
                                   {"amount", i % 13 ? 10.5 + i % 997 : 12345.678},
                                   {"type", i % 3 ? "debit" : "credit"}});
        }
        book.setEntries(entries);
        book.setViewMode(CashBook::ViewMode::All);
        fonts = runToEnd(Reports::loadReportFonts());
    }
    static Statement &shared()
    {
        static Statement statement;
        return statement;
    }
    FixedClock clock{QDateTime(QDate(2026, 12, 20), QTime(18, 0))};
    CashBook book{QDateTime(QDate(2026, 12, 20), QTime(18, 0))};
    Reports::ReportFonts fonts;
};

// The floor: every row's four texts, formatted beforehand, drawn at fixed places in the
// statement's cell font, 30 rows a page, with a rule under each row.
void BM_StatementFloor(benchmark::State &state)
{
    auto &s = Statement::shared();
    std::vector<std::array<QString, 4>> rows;
    for (const auto &t : s.book._filteredTransactions) {
        const QString amount = Reports::statementNumber(t->amount);
        rows.push_back({Formatting::dateTime(t->date, Formatting::ShortDate), t->remark, t->credit ? amount : QString(),
                        t->credit ? QString() : amount});
    }
    QFont font;
    font.setFamilies({s.fonts.roboto.family, s.fonts.naskh.family});
    font.setPointSizeF(9);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferNoShaping);
    const double columns[] = {24, 80, 420, 480};
    int pages = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            painter.setFont(font);
            pages = 1;
            double y = 24;
            for (const auto &row : rows) {
                if (y > 800) {
                    writer.newPage();
                    ++pages;
                    y = 24;
                }
                for (int c = 0; c < 4; ++c)
                    painter.drawText(QRectF(columns[c], y, 300, 26), Qt::AlignLeft | Qt::AlignVCenter, row[size_t(c)]);
                painter.drawLine(QPointF(24, y + 26), QPointF(571, y + 26));
                y += 26;
            }
        }
        size = bytes.size();
    }
    state.counters["pages"] = pages;
    state.counters["pdf_bytes"] = double(size);
}
BENCHMARK(BM_StatementFloor)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The statement's budget: written in at most 2 s of CPU (every thread of the process) and with
// the process's peak RSS at most 150 MB. The peak is the whole process's, so it holds for this
// benchmark run alone (--benchmark_filter=BM_Statement), as the command line would run it.
constexpr double BudgetCpuSeconds = 2.0;
constexpr double BudgetPeakMegabytes = 150.0;

// The statement of all 20,000 transactions: fonts, layout, every page painted and saved. Also the
// heap the laid-out document holds between generation and saving, and the budget checked.
void BM_StatementAll(benchmark::State &state)
{
    auto &s = Statement::shared();
    int pages = 0;
    qsizetype size = 0;
    double held = 0;
    double slowest = 0;
    for (auto _ : state) {
        const std::size_t before = AllocationCounter::liveBytes();
        const double started = processCpuSeconds();
        const Reports::ReportResult result = runToEnd(Reports::generateCashbookStatement(s.book));
        held = double(AllocationCounter::liveBytes()) - double(before);
        pages = result.report->document->pageCount();
        size = result.report->bytes().size();
        slowest = std::max(slowest, processCpuSeconds() - started);
    }
    const double peak = peakRssMegabytes();
    state.counters["pages"] = pages;
    state.counters["pdf_bytes"] = double(size);
    state.counters["held_bytes"] = held;
    state.counters["cpu_s_slowest"] = slowest;
    state.counters["cpu_s_budget"] = BudgetCpuSeconds;
    state.counters["peak_rss_mb"] = peak;
    state.counters["peak_rss_mb_budget"] = BudgetPeakMegabytes;
    state.counters["within_budget"] = slowest <= BudgetCpuSeconds && peak <= BudgetPeakMegabytes ? 1 : 0;
    if (pages < 2 || size == 0)
        state.SkipWithError("no statement was written");
    else if (slowest > BudgetCpuSeconds || peak > BudgetPeakMegabytes)
        state.SkipWithError(QStringLiteral("over budget: %1 s CPU (at most %2), peak RSS %3 MB (at most %4)")
                                .arg(slowest, 0, 'f', 2)
                                .arg(BudgetCpuSeconds)
                                .arg(peak, 0, 'f', 0)
                                .arg(BudgetPeakMegabytes)
                                .toStdString()
                                .c_str());
}
BENCHMARK(BM_StatementAll)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
