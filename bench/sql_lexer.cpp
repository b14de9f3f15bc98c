// Scanning speed of the SQL lexer over a generated 10 MB SQL dump (tables, inserts with text,
// numbers, blobs and NULLs, comments, indexes and triggers).
#include "sql/SQLLexer.h"
#include "sql/SQLiteTokenizer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace cobblemere;

// Built once on first use and shared, so the three benchmarks scan the same bytes.
const std::string& dump() {
    static const std::string text = [] {
        std::mt19937 random(42);
        std::string sql = "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n";
        sql +=
            "CREATE TABLE \"customers\" (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
            "balance REAL DEFAULT 0.0, photo BLOB, note TEXT COLLATE NOCASE);\n";
        // These land inside single-quoted SQL text. The line break, the double quotes and the "--"
        // must therefore stay part of one string token, and the doubled quote in O''Brien must not
        // end it.
        const char* words[] = {"alpha", "O''Brien", "caf\xC3\xA9", "line\nbreak", "quote \"x\"", "-- not a comment"};
        int row = 0;
        while (sql.size() < 10 * 1024 * 1024) {
            // Tested before row is raised, so the comments come ahead of rows 1, 501, 1001 and so
            // on, numbered batch 0, 1, 2.
            if (row % 500 == 0) sql += "/* batch " + std::to_string(row / 500) + " */\n-- checkpoint\n";
            sql += "INSERT INTO \"customers\" VALUES(" + std::to_string(++row) + ",'" + words[random() % 6] + " " +
                   std::to_string(random()) + "'," + std::to_string(random() % 100000) + "." +
                   std::to_string(random() % 100) + "e-2,";
            // About one row in three carries a blob. Its 16 hex digits make 8 bytes; the count has
            // to stay even for the literal to be valid.
            if (random() % 3 == 0) {
                sql += "X'";
                for (int i = 0; i < 16; ++i) sql += "0123456789abcdef"[random() % 16];
                sql += "'";
            } else {
                sql += "NULL";
            }
            sql += ",NULL);\n";
        }
        sql +=
            "CREATE INDEX idx_name ON customers(name);\n"
            "CREATE TRIGGER t AFTER UPDATE ON customers BEGIN SELECT 1; END;\nCOMMIT;\n";
        return sql;
    }();
    return text;
}

void BM_sqlGetToken(benchmark::State& state) {
    const std::string& text = dump();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (auto _ : state) {
        std::size_t tokens = 0;
        // There is no step in the loop header: the returned token length moves i on, so each call
        // must consume at least one byte.
        for (std::size_t i = 0; i < text.size();) {
            int code = 0;
            i += sqlGetToken(bytes + i, text.size() - i, &code);
            ++tokens;
        }
        // Keeps the count observable, so the compiler cannot drop the scan.
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_sqlGetToken)->Unit(benchmark::kMillisecond);

// Uses the overload without a length. The scan stops at the terminator that c_str() guarantees,
// which covers the whole dump only because the generated text has no NUL byte of its own.
void BM_sqlGetTokenNULTerminated(benchmark::State& state) {
    const std::string& text = dump();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    for (auto _ : state) {
        std::size_t tokens = 0;
        for (std::size_t i = 0; bytes[i] != 0;) {
            int code = 0;
            i += static_cast<std::size_t>(sqlGetToken(bytes + i, &code));
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_sqlGetTokenNULTerminated)->Unit(benchmark::kMillisecond);

// The token list the editor and formatter work on (one object per token).
void BM_tokensFrom(benchmark::State& state) {
    const std::string& text = dump();
    // Both building and destroying the full list are timed, unlike the scans above, which keep
    // nothing but a count.
    for (auto _ : state) benchmark::DoNotOptimize(SQLiteTokenizer::tokensFrom(text, false).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_tokensFrom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
