/*
 * Times reading the ten-year entry files twice over, as plain bytes and through
 * WindowsFileStorage, and then rewriting one day among them. The gap between the two reads is what
 * the storage layer adds to plain file access. The benchmarks share one folder, so the save reuses
 * a date already in it and the load's count of 3650 still holds.
 */
#include "ten_year_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

TenYearFolder &folder()
{
    return TenYearFolder::shared();
}

// The yardstick: the same files read whole, without parsing.
void BM_ReadTenYearEntriesRaw(benchmark::State &state)
{
    auto &f = folder();
    for (auto _ : state) {
        // Listed inside the loop, so finding the files is timed along with reading them.
        const QFileInfoList infos
            = QDir(f.dir.path() + QStringLiteral("/entries")).entryInfoList(QDir::Files, QDir::Name);
        qint64 bytes = 0;
        for (const QFileInfo &info : infos) {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadTenYearEntriesRaw)->Unit(benchmark::kMillisecond);

void BM_LoadTenYearEntries(benchmark::State &state)
{
    folder();
    for (auto _ : state) {
        DocumentMap all = WindowsFileStorage::loadAllNow(Records::EntryType);
        if (all.size() != 3650)
            state.SkipWithError("not every file was loaded");
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(BM_LoadTenYearEntries)->Unit(benchmark::kMillisecond);

// One day's document rewritten after an item was added, in the ten-year folder.
void BM_SaveOneEntry(benchmark::State &state)
{
    folder();
    WindowsFileStorage::loadAllNow(Records::EntryType); // known files: no backup copies
    const QString key = QStringLiteral("2026-12-10");
    auto items = TenYearFolder::items(0);
    items.insert(items.begin(), {QStringLiteral("Tea"), 50, QStringLiteral("10:15 AM")});
    // Built once before the loop: only saveNow is timed, and repeated passes write the same
    // document instead of piling up items.
    const Json doc = Records::dailyEntryDocument(key, items);
    for (auto _ : state)
        WindowsFileStorage::saveNow(key, doc, Records::EntryType);
}
BENCHMARK(BM_SaveOneEntry)->Unit(benchmark::kMillisecond);

} // namespace
