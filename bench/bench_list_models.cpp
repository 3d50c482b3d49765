#include "fakes/fixed_clock.h"
#include "pages/tallovan_state.h"
#include "services/windows_file_storage.h"
#include "ten_year_folder.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// One item added from the add dialog to a ten-year book: the date's card is redrawn (one row of
// each tab that shows it) and one document saved. Counters give the rows the card models report.
void BM_AddItemThroughListModels(benchmark::State &state)
{
    auto &b = TenYearFolder::shared();
    WindowsFileStorage::setBaseDirectory(b.dir.path());
    FixedClock clock(QDateTime(QDate(2026, 12, 10), QTime(21, 0)));
    ScopedClock pinned(clock);
    TallovanState screen;
    [](TallovanState &s) -> QCoro::Task<void> { co_await s._loadSavedData(); }(screen);
    int inserted = 0, removed = 0, changed = 0, resets = 0;
    for (auto *cards : {screen.allCards(), screen.weeklyCards(), screen.monthlyCards()}) {
        QObject::connect(cards, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(cards, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(cards, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex &a, const QModelIndex &z) { changed += z.row() - a.row() + 1; });
        QObject::connect(cards, &QAbstractItemModel::modelReset, [&] { ++resets; });
    }
    qint64 n = 0;
    for (auto _ : state)
        screen.submitEntry(QStringLiteral("Tea"), QString::number(++n), QStringLiteral("2026-12-08"),
                           QStringLiteral("10:00 AM"));
    const double adds = double(state.iterations());
    state.counters["cards"] = double(screen.allCards()->count());
    state.counters["rows_changed_per_add"] = changed / adds;
    state.counters["rows_inserted_or_removed"] = inserted + removed + resets;
}
BENCHMARK(BM_AddItemThroughListModels)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
