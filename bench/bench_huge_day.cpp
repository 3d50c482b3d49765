// One day of 100,000 items (a pasted or imported list): its load, an item added and saved, and the
// first frame of its card and of its edit page, which must build only the rows in view.
#include "allocation_counter.h"
#include "bench_app.h"
#include "core/console.h"
#include "core/formatting.h"
#include "fakes/fixed_clock.h"
#include "services/windows_file_storage.h"
#include "ui/main/daily_items_model.h"
#include "ui/main/date_card_model.h"
#include "ui/main/tallovan_state.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString HugeDate = QStringLiteral("2026-12-10");
constexpr int HugeItems = 100000;

struct HugeDayFolder {
    HugeDayFolder()
        : clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0)))
    {
        ensureBenchApp();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Formatting::setTimeZone("Europe/Berlin");
        Console::setSink([](const QString &) {});
        WindowsFileStorage::setBaseDirectory(dir.path());
        WindowsFileStorage::initializeNow();
        Json items = Json::array();
        for (int i = 0; i < HugeItems; ++i)
            items.push_back(
                Json{{"itemName", "Pasted item " + std::to_string(i)}, {"price", 1 + i % 500}, {"time", "09:00 AM"}});
        QFile file(dir.path() + QStringLiteral("/entries/") + HugeDate + QStringLiteral(".json"));
        file.open(QIODevice::WriteOnly);
        file.write(documentText(Json{{"date", toStd(HugeDate)}, {"items", std::move(items)}}));
        bytesOnDisk = file.size();
    }
    static HugeDayFolder &shared()
    {
        static HugeDayFolder folder;
        WindowsFileStorage::setBaseDirectory(folder.dir.path());
        return folder;
    }

    QTemporaryDir dir;
    FixedClock clock;
    qint64 bytesOnDisk = 0;
};

void load(TallovanState &screen)
{
    [](TallovanState &s) -> QCoro::Task<void> { co_await s._loadSavedData(); }(screen);
}

// The day read into the screen: its document parsed, its items and card models ready.
void BM_HugeDayLoad(benchmark::State &state)
{
    auto &folder = HugeDayFolder::shared();
    ScopedClock pinned(folder.clock);
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = AllocationCounter::liveBytes();
        auto screen = std::make_unique<TallovanState>();
        load(*screen);
        held = AllocationCounter::liveBytes() - before;
        benchmark::DoNotOptimize(screen->allCards()->count());
    }
    state.counters["items"] = HugeItems;
    state.counters["heap_MB"] = double(held) / (1 << 20);
    state.counters["disk_MB"] = double(folder.bytesOnDisk) / (1 << 20);
}
BENCHMARK(BM_HugeDayLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One item added from the add dialog to the huge day, and the day's document written.
void BM_HugeDayAddAndSave(benchmark::State &state)
{
    auto &folder = HugeDayFolder::shared();
    ScopedClock pinned(folder.clock);
    TallovanState screen;
    load(screen);
    for (auto _ : state)
        screen.submitEntry(QStringLiteral("Tea"), QStringLiteral("10"), HugeDate, QStringLiteral("10:00 AM"));
    state.counters["items"] = double(screen.itemsOf(HugeDate)->rowCount());
}
BENCHMARK(BM_HugeDayAddAndSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    return true;
}

// Delegates are visual children only (no QObject parent), so the walk follows the item tree.
int countNamed(const QQuickItem *item, const QString &name)
{
    int n = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (const QQuickItem *child : item->childItems())
        n += countNamed(child, name);
    return n;
}

// From creating a window with the loaded day to its first frame: the All tab with the day's card,
// or the day's edit page. Counts the item rows built, which must be a screenful, not the day.
void firstDraw(benchmark::State &state, const QByteArray &body)
{
    auto &folder = HugeDayFolder::shared();
    ScopedClock pinned(folder.clock);
    TallovanState screen;
    load(screen);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tallovan\n"
                      "ApplicationWindow { id: window; width: 900; height: 700; visible: true\n"
                      "    required property TallovanState screen\n"
                          + body + "\n}",
                      QUrl());
    int rows = 0;
    for (auto _ : state) {
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&screen)}}));
        if (!root) {
            state.SkipWithError(component.errorString().toStdString().c_str());
            return;
        }
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        waitForFrame(window);
        rows = countNamed(window->contentItem(), QStringLiteral("itemRow"))
            + countNamed(window->contentItem(), QStringLiteral("editRow"));
    }
    state.counters["rows_built"] = rows;
    state.counters["items"] = HugeItems;
}

void BM_HugeDayCardFirstFrame(benchmark::State &state)
{
    firstDraw(state, "TabContent { anchors.fill: parent; screen: window.screen; tabIndex: 0 }");
}
BENCHMARK(BM_HugeDayCardFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HugeDayEditPageFirstFrame(benchmark::State &state)
{
    firstDraw(state, "EditItemsPage { anchors.fill: parent; screen: window.screen; dateKey: \"2026-12-10\" }");
}
BENCHMARK(BM_HugeDayEditPageFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
