#include "core/console.h"
#include "core/records.h"
#include "services/sheet_store.h"
#include "services/windows_file_storage.h"
#include "ui/sheets/sheet_manager_state.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void finish(QCoro::Task<void> &&task)
{
    // The local store never suspends, so the task has ended when it returns.
    auto driver = [&]() -> QCoro::Task<void> { co_await std::move(task); };
    driver();
}

// 200 sheets of 100 items each, as the screen writes them.
struct SheetFolder {
    SheetFolder()
    {
        QDir().mkpath(dir.path() + "/sheets");
        for (int s = 0; s < 200; ++s) {
            const QString name = s == 0 ? QStringLiteral("Default") : QStringLiteral("Sheet %1").arg(s);
            SheetItems items;
            for (int i = 0; i < 100; ++i) {
                Records::SheetItem item;
                item.name = QStringLiteral("Item %1 of %2").arg(i).arg(name);
                item.price = 10.5 + i;
                item.date = Records::LocalDateTime{QDateTime(QDate(2025, 3, 1 + i % 28), QTime(9, i % 60)), 0};
                item.status = i % 3 == 0 ? QStringLiteral("tick") : QStringLiteral("normal");
                items.push_back(item);
            }
            QFile f(dir.path() + "/sheets/" + name + ".json");
            f.open(QIODevice::WriteOnly);
            f.write(documentText(Records::sheetDocument(name, items)));
        }
    }
    QTemporaryDir dir;
};

SheetFolder &folder()
{
    static SheetFolder f;
    Console::setSink([](const QString &) {});
    WindowsFileStorage::setBaseDirectory(f.dir.path());
    return f;
}

// From the stored files to what the sheet screen first draws: every sheet loaded, the tabs and the
// selected sheet's rows in their list models.
void BM_SheetsLoadToFirstDraw(benchmark::State &state)
{
    folder();
    for (auto _ : state) {
        SheetManagerState screen;
        finish(screen._loadData());
        benchmark::DoNotOptimize(screen.rows()->rowCount());
    }
}
BENCHMARK(BM_SheetsLoadToFirstDraw)->Unit(benchmark::kMillisecond);

// One item ticked on the loaded screen and the save that follows: only that sheet is written.
void BM_SheetsOneChangeSaved(benchmark::State &state)
{
    folder();
    SheetManagerState screen;
    finish(screen._loadData());
    for (auto _ : state) {
        screen.toggleStatus(5, QStringLiteral("cross")); // starts the save, which ends before returning
        benchmark::DoNotOptimize(screen.saving());
    }
}
BENCHMARK(BM_SheetsOneChangeSaved)->Unit(benchmark::kMillisecond);

} // namespace
