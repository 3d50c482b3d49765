#include "bench_app.h"
#include "core/console.h"
#include "core/formatting.h"
#include "fakes/fixed_clock.h"
#include "services/windows_file_storage.h"
#include "ten_year_folder.h"
#include "ui/insights/book_insights.h"
#include "ui/insights/insights_state.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// The ten-year book in memory (3,650 dates of 10 items, the newest 2026-12-10), its insights
// built once, an empty data directory of its own (the screen reads the cash book from it), and
// the application the screen needs.
struct InsightsBook {
    InsightsBook()
    {
        ensureBenchApp();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Console::setSink([](const QString &) {});
        const QDate last(2026, 12, 10);
        for (int day = 0; day < 365 * 10; ++day) {
            const QString key = Formatting::date(last.addDays(-day), Formatting::DateKey);
            book.insert(key, std::make_shared<DailyItemList>(TenYearFolder::items(day)));
        }
        insights.rebuild(book);
        insights.spending(); // built now, as the screen's first look would
    }
    static InsightsBook &shared()
    {
        static InsightsBook b;
        return b;
    }
    // Points the file store at this book's empty folder while it lives.
    void use() const
    {
        WindowsFileStorage::setBaseDirectory(dir.path());
        WindowsFileStorage::initializeNow();
    }
    FixedClock clock{QDateTime(QDate(2026, 12, 10), QTime(21, 0))};
    DayMap book;
    BookInsights insights;
    QTemporaryDir dir;
};

// What the first look at the insights after a load of the ten-year book costs: the per-date
// totals and the search's index built in one pass (a load itself only hands the book over).
void BM_InsightsScreenRebuild(benchmark::State &state)
{
    auto &b = InsightsBook::shared();
    BookInsights insights;
    for (auto _ : state) {
        insights.rebuild(b.book);
        benchmark::DoNotOptimize(&insights.search());
    }
    state.counters["dates"] = double(b.book.size());
}
BENCHMARK(BM_InsightsScreenRebuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Opening the screen's state over the ten-year book until its models are filled: the month's day
// bars, the twelve month bars, the top items and the texts.
void BM_InsightsScreenFilled(benchmark::State &state)
{
    auto &b = InsightsBook::shared();
    ScopedClock pinned(b.clock);
    for (auto _ : state) {
        InsightsState screen;
        screen.setBook(&b.insights);
        benchmark::DoNotOptimize(screen.topItems()->rowCount());
    }
    InsightsState screen;
    screen.setBook(&b.insights);
    state.counters["day_bars"] = double(screen.dayBars()->rowCount());
    state.counters["top_items"] = double(screen.topItems()->rowCount());
}
BENCHMARK(BM_InsightsScreenFilled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A changed date while the screen shows its month: the bars and top items worked out again and
// applied row by row.
void BM_InsightsScreenFollowAChange(benchmark::State &state)
{
    auto &b = InsightsBook::shared();
    ScopedClock pinned(b.clock);
    InsightsState screen;
    screen.setBook(&b.insights);
    const QString key = QStringLiteral("2026-12-08");
    const SharedDailyItems items = b.book.value(key);
    for (auto _ : state)
        b.insights.dateChanged(key, items.get());
}
BENCHMARK(BM_InsightsScreenFollowAChange)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// From creating the screen to its first frame with the bars drawn (offscreen, software renderer,
// 1000 × 800).
void BM_InsightsScreenFirstDraw(benchmark::State &state)
{
    auto &b = InsightsBook::shared();
    b.use();
    ScopedClock pinned(b.clock);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchBook"), &b.insights);
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Tallovan
ApplicationWindow {
    width: 1000; height: 800; visible: true
    Insights { anchors.fill: parent; book: benchBook }
})"),
                      QUrl());
    for (auto _ : state) {
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QEventLoop loop;
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
BENCHMARK(BM_InsightsScreenFirstDraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
