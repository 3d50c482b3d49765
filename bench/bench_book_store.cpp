#include "books/daily_book.h"
#include "core/console.h"
#include "core/formatting.h"
#include "core/records.h"
#include "services/daily_book_store.h"
#include "services/windows_file_storage.h"
#include "ten_year_folder.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

template<typename T>
T finish(QCoro::Task<T> &&task)
{
    // The local store never suspends, so the task has ended when it returns.
    std::optional<T> out;
    auto driver = [&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); };
    driver();
    return std::move(*out);
}
[[maybe_unused]] void finish(QCoro::Task<void> &&task)
{
    auto driver = [&]() -> QCoro::Task<void> { co_await std::move(task); };
    driver();
}

TenYearFolder &tenYears()
{
    return TenYearFolder::shared();
}

// From the stored files to what the main screen first shows: the book loaded, the three views,
// the period choices and the totals.
void BM_FirstLoadToUsableScreen(benchmark::State &state)
{
    auto &b = tenYears();
    WindowsFileStorage::setBaseDirectory(b.dir.path());
    for (auto _ : state) {
        auto store = std::make_shared<DailyBookStore>();
        DailyBook book;
        book._dailyItems = finish(DailyBookStore::load(store)).book;
        const DayMap views[3] = {book._dailyItems, book._getWeeklyData(), book._getMonthlyData()};
        for (const auto &view : views)
            benchmark::DoNotOptimize(book._sortDates(view.keys()));
        benchmark::DoNotOptimize(book._getWeekOptions());
        benchmark::DoNotOptimize(book._getMonthOptions());
        benchmark::DoNotOptimize(book.viewTotalText());
    }
}
BENCHMARK(BM_FirstLoadToUsableScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One item added to a ten-year book, then the book saved: one document written.
void BM_SaveOneChangeOnTenYearBook(benchmark::State &state)
{
    auto &b = tenYears();
    WindowsFileStorage::setBaseDirectory(b.dir.path());
    auto store = std::make_shared<DailyBookStore>();
    DailyBook book;
    book._dailyItems = finish(DailyBookStore::load(store)).book;
    qint64 n = 0;
    for (auto _ : state) {
        book.addItem(QStringLiteral("2026-12-10"), {QStringLiteral("Tea"), ++n, QStringLiteral("10:00 AM")});
        finish(DailyBookStore::save(store, book._dailyItems));
    }
}
BENCHMARK(BM_SaveOneChangeOnTenYearBook)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
