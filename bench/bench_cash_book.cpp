/*
 * Measures the cash book at four points: loading and filtering it, switching views, drawing its
 * screen for the first time, and adding a transaction with its save. The benchmarks share one
 * fixture, built on first use, which sets the process-wide clock, zone, style and data directory
 * and writes the entries that they then read back. The first two work on the book directly. The
 * last two drive the screen's state object, whose signals arrive through an event loop, so they
 * wait for them with a time limit.
 */
#include "bench_app.h"
#include "books/cash_book.h"
#include "core/console.h"
#include "core/formatting.h"
#include "core/records.h"
#include "core/run_to_end.h"
#include "fakes/fixed_clock.h"
#include "services/data_service.h"
#include "services/windows_file_storage.h"
#include "ui/cashbook/credit_debit_page_state.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

// A statically linked QML module has to be imported by name, or the engine cannot find its types.
Q_IMPORT_QML_PLUGIN(TallovanPlugin)

namespace {

// A cash book of 20,000 transactions over ten years, this month's few hundred among them, in a
// data directory of its own; the application, clock and zone the screen needs.
struct CashBookFolder {
    CashBookFolder()
    {
        ensureBenchApp();
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Formatting::setTimeZone("Europe/Berlin");
        Console::setSink([](const QString &) {});
        Clock::setInstance(&clock);
        WindowsFileStorage::setBaseDirectory(dir.path());
        WindowsFileStorage::initializeNow();
        Json entries = Json::array();
        const QDateTime newest = clock.now();
        for (int i = 0; i < Count; ++i) {
            // Entries run from newest to oldest: 20,000 steps of 15,768 s make 315,360,000 s,
            // which is 3,650 days.
            const QDateTime when = newest.addSecs(-qint64(i) * 15768); // 20,000 over ten years
            // Every third entry, starting with the first, is a credit; amounts cycle from 10.5 to
            // 1006.5.
            entries.push_back(Json{{"date", Records::LocalDateTime{when, 0}.toIsoText().toStdString()},
                                   {"remark", QStringLiteral("Transaction %1").arg(i).toStdString()},
                                   {"amount", 10.5 + i % 997},
                                   {"type", i % 3 ? "debit" : "credit"}});
        }
        WindowsFileStorage::saveNow(QStringLiteral("main"), Json{{"entries", entries}}, QStringLiteral("cashbook"));
    }
    static CashBookFolder &shared()
    {
        static CashBookFolder folder;
        return folder;
    }
    static constexpr int Count = 20000;
    FixedClock clock{QDateTime(QDate(2026, 12, 20), QTime(18, 0))};
    QTemporaryDir dir;
};

// Waits (on an event loop) for the signal, at most ms.
template<typename Object, typename Signal>
void waitFor(Object *object, Signal signal, int ms)
{
    // The loop ends on whichever comes first, signal or timeout, and the caller is not told which.
    // A signal emitted before this call is missed, so callers check their condition first. The
    // loop is also the context of both connections, so a late timer cannot reach it once it is
    // destroyed.
    QEventLoop loop;
    QObject::connect(object, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The screen's load: read and decode the file, read every transaction once, filter this month.
void BM_CashBookLoadAndFilter(benchmark::State &state)
{
    auto &folder = CashBookFolder::shared();
    size_t shown = 0;
    for (auto _ : state) {
        // Both objects are new in each iteration, so their construction is timed along with the
        // read.
        DataService service;
        CashBook book(folder.clock.now());
        book.setEntries(runToEnd(service.readCashbookEntries()));
        shown = book._filteredTransactions.size();
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_CashBookLoadAndFilter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A change of view on the loaded book, as the list model receives it: month -> all -> year -> month.
void BM_CashBookFilterViews(benchmark::State &state)
{
    auto &folder = CashBookFolder::shared();
    DataService service;
    CashBook book(folder.clock.now());
    book.setEntries(runToEnd(service.readCashbookEntries()));
    CashTransactionsModel model;
    model.apply(book._filteredTransactions, book._runningBalances);
    for (auto _ : state) {
        // Ending on the monthly view leaves the next iteration to start from the same view.
        for (auto mode : {CashBook::ViewMode::All, CashBook::ViewMode::Yearly, CashBook::ViewMode::Monthly}) {
            book.setViewMode(mode);
            model.apply(book._filteredTransactions, book._runningBalances);
        }
    }
    state.counters["rows_all"] = double(book._transactions.size());
}
BENCHMARK(BM_CashBookFilterViews)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// From creating the screen to its first frame with this month's cards drawn (offscreen, software
// renderer, 400 × 800).
void BM_CashBookFirstDraw(benchmark::State &state)
{
    CashBookFolder::shared();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Tallovan
ApplicationWindow {
    width: 400; height: 800; visible: true
    property alias page: page
    CreditDebitPage { id: page; anchors.fill: parent }
})"),
                      QUrl());
    for (auto _ : state) {
        // The window is destroyed at the end of each iteration, and that is timed too.
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto *screen = root->property("page").value<QObject *>()->property("screen").value<CreditDebitPageState *>();
        // Checking the state again covers a load that has already finished as well as a wait that
        // timed out.
        while (screen->isLoading())
            waitFor(screen, &CreditDebitPageState::isLoadingChanged, 1000);
        // Frames swapped during loading do not count, since this wait begins only after it ends.
        waitFor(window, &QQuickWindow::frameSwapped, 2000);
        state.counters["rows"] = double(screen->transactions()->count());
    }
}
BENCHMARK(BM_CashBookFirstDraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One transaction added to the 20,000 and the whole cash book written (the save awaited).
void BM_CashBookAddAndSave(benchmark::State &state)
{
    CashBookFolder::shared();
    CreditDebitPageState screen;
    // The QML engine normally makes this call; an object created in C++ needs it made by hand.
    screen.componentComplete();
    while (screen.isLoading())
        waitFor(&screen, &CreditDebitPageState::isLoadingChanged, 1000);
    for (auto _ : state) {
        bool saved = false;
        // Connected before the add, because a save that finished within the call would otherwise
        // go unseen and cost the full 5 s wait.
        auto c = QObject::connect(&screen, &CreditDebitPageState::saved, [&] { saved = true; });
        screen.addTransaction(QStringLiteral("credit"), QStringLiteral("12.5"), QString());
        if (!saved)
            waitFor(&screen, &CreditDebitPageState::saved, 5000);
        // The lambda holds a reference to this iteration's flag, so it must not outlive it.
        QObject::disconnect(c);
    }
    state.counters["transactions"] = double(screen.book()._transactions.size());
}
BENCHMARK(BM_CashBookAddAndSave)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
