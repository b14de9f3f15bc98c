// Completion latency per keystroke over 200,000 candidate words (keywords, data types and a
// generated schema of tables and fields): the time from a new word at the cursor to the ranked,
// de-duplicated suggestion list, for every prefix of a set of typed words. Reports the median
// and the 95th percentile (target: under 16 ms).
#include "editor/AutoCompletionWords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace cobblemere;

// Joins one to three parts with underscores and puts a number from 0 to 999 straight after the
// last, as in order_item42. Names repeat: about a third of the draws have a single part and share
// just 18 * 1000 = 18,000 names, which gives the de-duplication work to do.
std::string randomName(std::mt19937& random) {
    static const char* parts[] = {"customer", "order", "item", "price", "name", "date", "total", "sel", "ect",
                                  "id",       "ref",   "qty",  "tax",   "city", "zip",  "note",  "x",   "flag"};
    std::string name;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0) name += '_';
        name += parts[random() % (sizeof parts / sizeof *parts)];
    }
    name += std::to_string(random() % 1000);
    return name;
}

const AutoCompletionWords& words() {
    static const std::shared_ptr<AutoCompletionWords> built = [] {
        auto result = makeAutoCompletionWords(nullptr, PreferencesFormatQueryKeywordStyle::upperCase,
                                              {"INTEGER", "REAL", "TEXT", "BLOB", "INT", "ANY"});
        // The fixed seed and plain remainders give the same names on every run, so figures from
        // two runs compare.
        std::mt19937 random(2024);
        result->databaseNames.insert("main");
        // A pass adds one table and its 20 fields, and the size is checked only between tables, so
        // the list can end up to 20 entries past 200,000.
        while (result->generalWords.size() < 200000) {
            const std::string table = randomName(random);
            result->generalWords.push_back(
                std::make_shared<AutoCompletionWordElement>(table, AutoCompletionWordType::tableName, "main"));
            // The key is lower-cased, and a table name drawn twice gathers 40 fields under one
            // key.
            auto& fields = result->tableFieldsDict[lowerCasedText(table)];
            for (int f = 0; f < 20; ++f) {
                auto field = std::make_shared<AutoCompletionWordElement>(randomName(random),
                                                                         AutoCompletionWordType::fieldName, "main");
                // The field goes into both lists; the move must come second, because it empties
                // the pointer.
                fields.push_back(field);
                result->generalWords.push_back(std::move(field));
            }
        }
        result->generalWordsIndex();  // built with the list, not on the first keystroke
        return result;
    }();
    return *built;
}

// CPU time of this thread, which a busy machine does not inflate the way it does wall time.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Both parts become milliseconds: 2 s and 500,000 ns give 2000.5. Work done on another thread
    // would not be counted.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_CompletionPerKeystroke(benchmark::State& state) {
    const AutoCompletionWords& list = words();
    const std::vector<std::string> typed = {"select", "customer_id", "ordertotal", "zq", "qty_tax", "where", "nte"};
    std::vector<double> latencies;
    std::vector<double> cpu;
    std::size_t suggestions = 0;
    for (auto _ : state) {
        for (const std::string& word : typed) {
            // The seven words have 44 characters in all, so one pass over them takes 44 samples.
            for (std::size_t n = 1; n <= word.size(); ++n) {
                const std::string line = "SELECT a FROM t WHERE " + word.substr(0, n);
                // The CPU clock is read outside the wall clock's pair, so the wall time leaves out
                // the cost of reading it.
                const double cpuStart = threadMilliseconds();
                const auto start = std::chrono::steady_clock::now();
                const auto result = suggestionsForNearWord(nearWordInRange(line, line.size()), list);
                const auto stop = std::chrono::steady_clock::now();
                cpu.push_back(threadMilliseconds() - cpuStart);
                suggestions += result.size();
                latencies.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
                benchmark::DoNotOptimize(result.data());
            }
        }
    }
    // The percentiles are read by index, so the samples must be sorted first: of 132, the median
    // is at index 66 and the 95th percentile at 132 * 95 / 100 = 125.
    std::sort(latencies.begin(), latencies.end());
    state.counters["candidates"] = static_cast<double>(list.generalWords.size());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
    state.counters["max_ms"] = latencies.back();
    std::sort(cpu.begin(), cpu.end());
    state.counters["cpu_p50_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_p95_ms"] = cpu[cpu.size() * 95 / 100];
    state.counters["avg_suggestions"] = static_cast<double>(suggestions) / static_cast<double>(latencies.size());
}
// Three passes of 44 keystrokes give the 132 samples. The library's own time is for a whole pass;
// the per-keystroke figures are in the counters.
BENCHMARK(BM_CompletionPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DottedFieldCompletion(benchmark::State& state) {
    const AutoCompletionWords& list = words();
    const std::string table = list.tableFieldsDict.begin()->first;
    for (auto _ : state) {
        // Built inside the loop, so the reported time includes making this string, unlike the wall
        // and CPU samples above.
        const std::string line = "SELECT " + table + ".i";
        benchmark::DoNotOptimize(suggestionsForNearWord(nearWordInRange(line, line.size()), list));
    }
}
BENCHMARK(BM_DottedFieldCompletion)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
