#include "books/spending_insights.h"
#include "core/formatting.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Ten years of daily use, 3,650 dates of 10 items each (36,500 items), named as people name
// things: a few dozen everyday items in several spellings, some in Urdu, and one rare item a year.
DayMap tenYearBook()
{
    static const std::array<const char *, 24> names{
        "Milk",  "milk.",  "Bread",  "Tea",         "Petrol", "Rent",      "Eggs",        "Sugar",
        "Rice",  "Flour",  "Bus",    "Taxi",        "Phone",  "Medicine",  "Fruit",       "Vegetables",
        "Lunch", "Dinner", "Snacks", "Cooking oil", "Soap",   "Newspaper", "Electricity", "Water"};
    static const std::array<const char *, 3> urdu{"دودھ", "چائے", "روٹی"};
    DayMap book;
    const QDate last(2026, 12, 10);
    for (int day = 3649; day >= 0; --day) {
        const QDate date = last.addDays(-day);
        auto items = std::make_shared<DailyItemList>();
        for (int i = 0; i < 10; ++i) {
            const int pick = (day * 7 + i * 13) % 27;
            QString name = pick < 24 ? QString::fromUtf8(names.at(pick)) : QString::fromUtf8(urdu.at(pick - 24));
            if (date.dayOfYear() == 100 && i == 0)
                name = QStringLiteral("Saffron");
            items->push_back({name, 20 + (day + i) % 480, QStringLiteral("09:05 PM")});
        }
        book.insert(Formatting::date(date, Formatting::DateKey), items);
    }
    return book;
}

const DayMap &sharedBook()
{
    static const DayMap book = tenYearBook();
    return book;
}

// The one pass over the whole book that the Insights screen makes when it opens.
void BM_InsightsRebuild(benchmark::State &state)
{
    const DayMap &book = sharedBook();
    for (auto _ : state) {
        SpendingInsights insights;
        insights.rebuild(book);
        benchmark::DoNotOptimize(insights.lastDate());
    }
    state.counters["items"] = 36500;
}
BENCHMARK(BM_InsightsRebuild)->Unit(benchmark::kMillisecond);

// What a month's page asks on a built index: the day bars, the 12 months' bars and the top items;
// with 1, after one edit of a date of that month (which drops the month's caches).
void BM_InsightsMonth(benchmark::State &state)
{
    const DayMap &book = sharedBook();
    SpendingInsights insights;
    insights.rebuild(book);
    const bool edited = state.range(0) == 1;
    const QString key = QStringLiteral("2026-11-15");
    DailyItemList items = *book.value(key);
    for (auto _ : state) {
        if (edited) {
            items.front().price += 1;
            insights.dateChanged(key, &items);
        }
        benchmark::DoNotOptimize(insights.dayTotals(2026, 11));
        benchmark::DoNotOptimize(insights.monthTotals(2026, 11, 12));
        benchmark::DoNotOptimize(insights.topItems(QDate(2026, 11, 1), QDate(2026, 11, 30), 10));
    }
}
BENCHMARK(BM_InsightsMonth)->ArgName("edited")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The year's top items after an edit: the largest period the screen asks for.
void BM_InsightsYearTopItems(benchmark::State &state)
{
    const DayMap &book = sharedBook();
    SpendingInsights insights;
    insights.rebuild(book);
    const QString key = QStringLiteral("2026-11-15");
    DailyItemList items = *book.value(key);
    for (auto _ : state) {
        items.front().price += 1;
        insights.dateChanged(key, &items);
        benchmark::DoNotOptimize(insights.topItems(QDate(2026, 1, 1), QDate(2026, 12, 31), 10));
    }
}
BENCHMARK(BM_InsightsYearTopItems)->Unit(benchmark::kMicrosecond);

struct Query {
    const char *text;
    std::optional<int> year;
};
const std::array<Query, 5> queries{{
    {"m", std::nullopt},       // one letter: most of the book matches
    {"milk", std::nullopt},    // a common word
    {"saffron", std::nullopt}, // a rare word
    {"milk", 2025},            // a common word within a year
    {"دود", std::nullopt},     // Urdu
}};

// One keystroke of the search field: the whole book searched for what has been typed. The budget
// is one frame, 16 ms.
void BM_BookSearch(benchmark::State &state)
{
    static const BookSearch search = [] {
        BookSearch s;
        s.rebuild(sharedBook());
        return s;
    }();
    const Query &q = queries.at(size_t(state.range(0)));
    const QString text = QString::fromUtf8(q.text);
    qint64 matches = 0;
    for (auto _ : state) {
        const auto result = search.find(text, q.year);
        matches = result.count;
        benchmark::DoNotOptimize(result.total);
    }
    state.SetLabel(
        QStringLiteral("\"%1\"%2").arg(text, q.year ? QStringLiteral(" in %1").arg(*q.year) : QString()).toStdString());
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_BookSearch)->DenseRange(0, int(queries.size()) - 1)->Unit(benchmark::kMillisecond);

// The search index built once for the whole book.
void BM_BookSearchRebuild(benchmark::State &state)
{
    const DayMap &book = sharedBook();
    for (auto _ : state) {
        BookSearch search;
        search.rebuild(book);
        benchmark::DoNotOptimize(search.find(QStringLiteral("zzz")).count);
    }
}
BENCHMARK(BM_BookSearchRebuild)->Unit(benchmark::kMillisecond);

} // namespace
