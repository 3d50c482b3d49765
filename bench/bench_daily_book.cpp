#include "books/daily_book.h"
#include "core/console.h"
#include "core/formatting.h"
#include "fakes/fixed_clock.h"

#include <benchmark/benchmark.h>

namespace {

// Ten years of daily use: 3,650 dates with 10 items each, the newest date today.
struct TenYearBook {
    TenYearBook()
    {
        Formatting::setTimeZone("Europe/Berlin");
        Console::setSink([](const QString &) {}); // the weekly debug block is not what is measured
        const QDate today(2026, 12, 10);
        clock.set(QDateTime(today, QTime(15, 45)));
        Clock::setInstance(&clock);
        book = std::make_unique<DailyBook>();
        for (int day = 3649; day >= 0; --day) {
            const QString key = Formatting::date(today.addDays(-day), Formatting::DateKey);
            for (int i = 0; i < 10; ++i)
                book->addItem(key, {QStringLiteral("Item %1").arg(i), 10 + i, QStringLiteral("09:05 PM")});
        }
    }
    ~TenYearBook()
    {
        Clock::setInstance(nullptr);
        Console::setSink({});
    }
    FixedClock clock{QDateTime()};
    std::unique_ptr<DailyBook> book;
};

TenYearBook &tenYearBook()
{
    static TenYearBook fixture;
    return fixture;
}

// What the main screen recomputes at each redraw: the shown view, both drop-downs and the totals.
void BM_DailyBookRedraw(benchmark::State &state)
{
    DailyBook &book = *tenYearBook().book;
    book._selectedTabIndex = int(state.range(0));
    for (auto _ : state) {
        const DayMap view = book._getFilteredData();
        qint64 dayTotals = 0;
        for (const auto &entry : view)
            dayTotals += book.dayTotal(entry.key);
        benchmark::DoNotOptimize(dayTotals);
        benchmark::DoNotOptimize(book._getWeekOptions());
        benchmark::DoNotOptimize(book._getMonthOptions());
        benchmark::DoNotOptimize(book.viewTotalText());
        benchmark::DoNotOptimize(book.todaysSpendingText());
    }
}
BENCHMARK(BM_DailyBookRedraw)->ArgName("tab")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The display order of every date of the book (the "All" view's list).
void BM_DailyBookSortAllDates(benchmark::State &state)
{
    DailyBook &book = *tenYearBook().book;
    const QStringList keys = book._dailyItems.keys();
    for (auto _ : state)
        benchmark::DoNotOptimize(book._sortDates(keys));
}
BENCHMARK(BM_DailyBookSortAllDates)->Unit(benchmark::kMillisecond);

} // namespace
