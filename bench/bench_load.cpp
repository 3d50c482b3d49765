#include "allocation_counter.h"
#include "core/json.h"
#include "services/csv_exchange.h"
#include "services/daily_book_store.h"
#include "ten_year_folder.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

// The book's load against its floors: the same files listed, read and parsed by a plain program,
// with nlohmann's ordered_json (what the load used before) and with simdjson's on-demand parser
// (what it uses now), in the same binary and run.

namespace {

DailyBookStore::LoadResult loadBook()
{
    std::optional<DailyBookStore::LoadResult> out;
    auto store = std::make_shared<DailyBookStore>();
    // The local store never suspends, so the task has ended when it returns.
    auto driver = [&]() -> QCoro::Task<void> { out.emplace(co_await DailyBookStore::load(store)); };
    driver();
    return std::move(*out);
}

// The floor: list the folder, read every file whole, parse it with nlohmann's ordered_json.
void BM_ReadAndParseFloor(benchmark::State &state)
{
    auto &folder = TenYearFolder::forYears(int(state.range(0)));
    const std::filesystem::path entries = folder.dir.path().toStdString() + "/entries";
    std::string text;
    for (auto _ : state) {
        std::vector<std::filesystem::path> paths;
        for (const auto &entry : std::filesystem::directory_iterator(entries))
            paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        size_t items = 0;
        for (const auto &path : paths) {
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const Json doc = Json::parse(text);
            items += doc["items"].size();
        }
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_ReadAndParseFloor)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// The floor the load is held to: list the folder, read every file whole, and read every item's
// three values with simdjson's on-demand parser (the kernel compiled in, as the load's), keeping
// nothing.
void BM_ReadAndParseSimdjsonFloor(benchmark::State &state)
{
    auto &folder = TenYearFolder::forYears(int(state.range(0)));
    const std::filesystem::path entries = folder.dir.path().toStdString() + "/entries";
    std::string text;
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::vector<std::filesystem::path> paths;
        for (const auto &entry : std::filesystem::directory_iterator(entries))
            paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        size_t values = 0;
        for (const auto &path : paths) {
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const size_t size = text.size();
            text.resize(size + simdjson::SIMDJSON_PADDING);
            simdjson::ondemand::document doc;
            simdjson::ondemand::array items;
            if (parser.iterate(text.data(), size, text.size()).get(doc) || doc["items"].get_array().get(items)) {
                state.SkipWithError("a file did not parse");
                return;
            }
            for (auto item : items) {
                std::string_view name, time;
                int64_t price = 0;
                if (item["itemName"].get_string().get(name) || item["price"].get_int64().get(price)
                    || item["time"].get_string().get(time)) {
                    state.SkipWithError("an item did not parse");
                    return;
                }
                values += name.size() + time.size() + size_t(price != 0);
            }
        }
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_ReadAndParseSimdjsonFloor)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// The main screen's load, from the first console line to "Data loaded successfully".
void BM_LoadBook(benchmark::State &state)
{
    auto &folder = TenYearFolder::forYears(int(state.range(0)));
    folder.use();
    for (auto _ : state) {
        const auto result = loadBook();
        if (result.book.size() != qsizetype(folder.files.size()))
            state.SkipWithError("not every date was loaded");
        benchmark::DoNotOptimize(result.book);
    }
}
BENCHMARK(BM_LoadBook)->Arg(1)->Arg(3)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// `tallovan export daily` in process: the book loaded as above and written out as CSV, against
// BM_ReadAndParseSimdjsonFloor of the same size in the same run.
void BM_ExportDaily(benchmark::State &state)
{
    auto &folder = TenYearFolder::forYears(int(state.range(0)));
    folder.use();
    for (auto _ : state) {
        std::optional<QByteArray> csv;
        // As the load: the local store never suspends.
        auto driver
            = [&]() -> QCoro::Task<void> { csv.emplace(co_await CsvExchange::exportCsv(CsvExchange::Kind::Daily)); };
        driver();
        if (!csv || csv->isEmpty())
            state.SkipWithError("nothing exported");
        benchmark::DoNotOptimize(csv);
    }
}
BENCHMARK(BM_ExportDaily)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// What the loaded book holds on the heap, against the records' size on disk. The whole load
// result is kept, with what the store remembers for later saves.
void BM_BookBytes(benchmark::State &state)
{
    auto &folder = TenYearFolder::forYears(int(state.range(0)));
    folder.use();
    double held = 0;
    for (auto _ : state) {
        auto store = std::make_shared<DailyBookStore>();
        const size_t before = AllocationCounter::liveBytes();
        std::optional<DailyBookStore::LoadResult> result;
        auto driver = [&]() -> QCoro::Task<void> { result.emplace(co_await DailyBookStore::load(store)); };
        driver();
        held = double(AllocationCounter::liveBytes()) - double(before);
        benchmark::DoNotOptimize(result);
    }
    state.counters["heap_bytes"] = held;
    state.counters["disk_bytes"] = double(folder.bytes);
    state.counters["heap_per_disk"] = held / double(folder.bytes);
}
BENCHMARK(BM_BookBytes)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
