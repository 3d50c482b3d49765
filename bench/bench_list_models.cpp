#include "bench_app.h"
#include "fakes/fixed_clock.h"
#include "services/windows_file_storage.h"
#include "ten_year_folder.h"
#include "ui/main/tallovan_state.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QGuiApplication>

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

// One item added on a date new to the ten-year book, from the add dialog's call to the console's
// "Data saved successfully": the date takes one row in each tab that shows it (no tab worked out
// again) and its file is written. The book is loaded to the end first, and a save that waits is
// waited for through the event loop. Each round adds a date before the book's first one, so every
// add is of a new date; the files are removed afterwards, so the shared folder stays as it was.
void BM_AddItemOnNewDate(benchmark::State &state)
{
    ensureBenchApp();
    auto &b = TenYearFolder::shared();
    WindowsFileStorage::setBaseDirectory(b.dir.path());
    FixedClock clock(QDateTime(QDate(2026, 12, 10), QTime(21, 0)));
    ScopedClock pinned(clock);
    int saved = 0;
    Console::setSink([&](const QString &line) {
        if (line.startsWith(QLatin1String("Data saved successfully")))
            ++saved;
    });
    TallovanState screen;
    [](TallovanState &s) -> QCoro::Task<void> { co_await s._loadSavedData(); }(screen);
    const QDeadlineTimer loading(10000);
    while (screen.allCards()->count() != b.files.size() && !loading.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (screen.allCards()->count() != b.files.size()) {
        Console::setSink([](const QString &) {});
        state.SkipWithError("the book was not loaded");
        return;
    }
    int inserted = 0, removed = 0, resets = 0;
    for (auto *cards : {screen.allCards(), screen.weeklyCards(), screen.monthlyCards()}) {
        QObject::connect(cards, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(cards, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(cards, &QAbstractItemModel::modelReset, [&] { ++resets; });
    }
    const QDate first = QDate(2026, 12, 10).addDays(-b.files.size());
    QStringList added;
    for (auto _ : state) {
        const QString key = Formatting::date(first.addDays(-added.size()), Formatting::DateKey);
        added << key;
        const int before = saved;
        screen.submitEntry(QStringLiteral("Tea"), QStringLiteral("12"), key, QStringLiteral("10:00 AM"));
        const QDeadlineTimer deadline(5000);
        while (saved == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (saved == before) {
            state.SkipWithError("the save did not end within 5 s");
            break;
        }
    }
    Console::setSink([](const QString &) {});
    for (const QString &key : added)
        WindowsFileStorage::deleteNow(key, Records::EntryType);
    const double adds = double(added.size());
    state.counters["dates"] = double(screen.allCards()->count());
    state.counters["rows_inserted_per_add"] = inserted / adds;
    state.counters["rows_removed_or_reset"] = removed + resets;
}
BENCHMARK(BM_AddItemOnNewDate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
