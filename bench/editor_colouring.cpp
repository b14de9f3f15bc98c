// Re-colouring cost of one keystroke in the SQL editor's text storage: an ordinary character in
// the middle of a 100 KB and a 10 MB script, and "/*" typed (then removed) at the very top, the
// edit that changes the colour of everything after it. "Budget" runs use the storage's default
// limit on lines re-coloured at once; "Unbounded" runs re-colour all affected lines at once.
#include "editor/CMTextStorage.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace cobblemere;

std::string script(std::size_t size) {
    std::mt19937 random(7);
    std::string sql;
    int row = 0;
    while (sql.size() < size) {
        if (row % 200 == 0) sql += "-- batch " + std::to_string(row / 200) + "\n";
        sql += "SELECT id, name, 'text " + std::to_string(random()) +
               "' AS note FROM customers\n"
               "  WHERE balance > " +
               std::to_string(random() % 1000) + ".5 AND \"name\" LIKE 'a%';\n";
        ++row;
    }
    return sql;
}

const std::string& text(std::size_t size) {
    static const std::string small = script(100 * 1024);
    static const std::string large = script(10 * 1024 * 1024);
    return size <= 100 * 1024 ? small : large;
}

std::unique_ptr<CMTextStorage> colouredStorage(std::size_t size) {
    auto storage = std::make_unique<CMTextStorage>(text(size));
    storage->ensureColoured(storage->lineCount());
    return storage;
}

void BM_KeystrokeInTheMiddle(benchmark::State& state) {
    const auto storage = colouredStorage(static_cast<std::size_t>(state.range(0)));
    const std::size_t at = storage->lineStart(storage->lineCount() / 2) + 10;
    bool inserted = false;
    for (auto _ : state) {
        if (inserted)
            benchmark::DoNotOptimize(storage->replaceCharacters(at, 1, ""));
        else
            benchmark::DoNotOptimize(storage->replaceCharacters(at, 0, "x"));
        inserted = !inserted;
    }
}
BENCHMARK(BM_KeystrokeInTheMiddle)->Arg(100 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

void BM_NewLineInTheMiddle(benchmark::State& state) {
    const auto storage = colouredStorage(static_cast<std::size_t>(state.range(0)));
    const std::size_t at = storage->lineStart(storage->lineCount() / 2) + 10;
    bool inserted = false;
    for (auto _ : state) {
        if (inserted)
            benchmark::DoNotOptimize(storage->replaceCharacters(at, 1, ""));
        else
            benchmark::DoNotOptimize(storage->replaceCharacters(at, 0, "\n"));
        inserted = !inserted;
    }
}
BENCHMARK(BM_NewLineInTheMiddle)->Arg(100 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// Each iteration is one keystroke pair: "/*" typed at the top, then taken away again.
void commentAtTop(benchmark::State& state, std::size_t budget) {
    const auto storage = colouredStorage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage->replaceCharacters(0, 0, "/*", budget));
        benchmark::DoNotOptimize(storage->replaceCharacters(0, 2, "", budget));
    }
    state.counters["lines"] = static_cast<double>(storage->lineCount());
}

void BM_OpenCommentAtTop_Budget(benchmark::State& state) {
    commentAtTop(state, CMTextStorage::defaultFollowingLineBudget);
}
BENCHMARK(BM_OpenCommentAtTop_Budget)->Arg(100 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

void BM_OpenCommentAtTop_Unbounded(benchmark::State& state) {
    commentAtTop(state, std::numeric_limits<std::size_t>::max());
}
BENCHMARK(BM_OpenCommentAtTop_Unbounded)->Arg(100 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMillisecond);

// Catching up in idle time after "/*" at the top of the 10 MB script: one slice of pending lines.
void BM_PendingSlice(benchmark::State& state) {
    const auto storage = colouredStorage(10 * 1024 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        storage->replaceCharacters(0, 0, "/*");
        state.ResumeTiming();
        benchmark::DoNotOptimize(storage->colourPendingLines(static_cast<std::size_t>(state.range(0))));
        state.PauseTiming();
        storage->replaceCharacters(0, 2, "", std::numeric_limits<std::size_t>::max());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PendingSlice)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
