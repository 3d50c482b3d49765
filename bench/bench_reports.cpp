/*
 * Fills one book outside the timed loop, then times a coroutine turning it into a receipt, under a
 * fixed clock and a silent console that are both cleared at the end.
 */
#include "bench_app.h"
#include "books/daily_book.h"
#include "core/console.h"
#include "core/formatting.h"
#include "fakes/fixed_clock.h"
#include "reports/expense_receipts.h"

#include <QEventLoop>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// The monthly receipt of a full month: 31 dates × 20 items, built and saved to PDF bytes.
void BM_MonthlyReceipt31x20(benchmark::State &state)
{
    ensureBenchApp();
    Formatting::setTimeZone("Europe/Berlin");
    Console::setSink([](const QString &) {});
    FixedClock clock(QDateTime(QDate(2026, 12, 31), QTime(20, 0)));
    Clock::setInstance(&clock);
    DailyBook book;
    // Day 3 becomes 2026-12-03; prices run from 100 to 119, so each date sums to 2,190 and the
    // month to 67,890.
    for (int day = 1; day <= 31; ++day)
        for (int i = 0; i < 20; ++i)
            book.addItem(QStringLiteral("2026-12-%1").arg(day, 2, 10, QLatin1Char('0')),
                         {QStringLiteral("Groceries %1").arg(i), 100 + i, QStringLiteral("09:05 PM")});
    qsizetype size = 0;
    for (auto _ : state) {
        bool done = false;
        // The closure is named because the coroutine reaches its captures through it, so it must
        // outlive any suspension.
        auto task = [&]() -> QCoro::Task<void> {
            const Reports::ReportResult result = co_await Reports::generateMonthlyReceipt(book);
            size = result.report->bytes().size();
            done = true;
        };
        auto running = task();
        if (!done)
            QEventLoop().processEvents();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
    // The clock is a local, so its pointer is withdrawn before it goes out of scope.
    Clock::setInstance(nullptr);
    Console::setSink({});
}
BENCHMARK(BM_MonthlyReceipt31x20)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
