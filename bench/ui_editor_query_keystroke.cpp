// Keystroke latency in the SQL editor with the completion list open: a 10 MB script, word lists
// built from a database of 5,000 tables, and words typed in the middle of the script. Each
// sample is one key press handled and the editor repainted (colouring, word at the caret,
// suggestions, list placed and drawn). Reports the median and the 95th percentile (target: under
// 16 ms).
#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "UiBenchSupport.h"
#include "database/CMLocalDatabase.h"
#include "editor/AutoCompletionWords.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMQueryTextView.h"

namespace {

using namespace cobblemere;

constexpr int kTables = 5000;
constexpr std::size_t kScriptBytes = 10u * 1024 * 1024;

// A private folder for the fixture database, removed when the run ends.
std::filesystem::path gFixtureFolder;

std::filesystem::path fixtureFolder() {
    if (gFixtureFolder.empty()) gFixtureFolder = cobblemere::bench::makeScratchFolder("cm_bench_keystroke_");
    return gFixtureFolder;
}

std::shared_ptr<CMLocalDatabase> schemaDatabase() {
    static const std::shared_ptr<CMLocalDatabase> database = [] {
        const auto path = fixtureFolder() / "schema.sqlite";
        std::string sql = "BEGIN;";
        for (int i = 0; i < kTables; ++i) {
            const std::string n = std::to_string(i);
            sql += "CREATE TABLE customer_orders_" + n + "(id INTEGER PRIMARY KEY, name_" + n +
                   " TEXT, total REAL, created_at TEXT, note_" + n + " TEXT);";
        }
        sql += "COMMIT;";
        cobblemere::bench::runScriptOrDie(path, sql);
        auto result = std::make_shared<CMLocalDatabase>(path);
        std::optional<SQLiteError> error;
        result->reloadTablesAndViews(error);
        if (error) std::abort();
        return result;
    }();
    return database;
}

std::string script() {
    std::string text;
    text.reserve(kScriptBytes + 256);
    for (int i = 0; text.size() < kScriptBytes; ++i) {
        const std::string n = std::to_string(i % kTables);
        text += "SELECT id, name_" + n + ", total FROM customer_orders_" + n + " WHERE total > " + std::to_string(i) +
                " AND note_" + n + " LIKE 'x%'; -- line " + std::to_string(i) + "\n";
    }
    return text;
}

void press(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &up);
}

void BM_KeystrokeWithCompletionOpen(benchmark::State& state) {
    auto words = makeAutoCompletionWords(schemaDatabase().get());
    words->generalWordsIndex();  // built with the lists, as after a schema reload
    CMQueryTextView view;
    view.resize(1000, 700);
    view.show();
    view.setAutoCompletionWords(words);
    view.setPlainText(script());
    QCoreApplication::processEvents();
    // Type on a new line in the middle of the script.
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(view.documentLength() / 2);
    cursor.movePosition(QTextCursor::StartOfBlock);
    view.setTextCursor(cursor);
    press(&view, Qt::Key_Return, QStringLiteral("\r"));
    press(&view, Qt::Key_Up);
    view.ensureCursorVisible();

    const std::vector<std::string> typed = {"SELECT ", "customer_orders_12", ".", "name_", " FROM ", "main.", "cust"};
    std::vector<double> latencies;
    std::size_t shown = 0, samples = 0;
    for (auto _ : state) {
        int count = 0;
        for (const std::string& word : typed) {
            for (const char c : word) {
                const auto start = std::chrono::steady_clock::now();
                press(&view, c == ' ' ? int(Qt::Key_Space) : int(QChar(c).toUpper().unicode()), QString(QChar(c)));
                view.viewport()->repaint();
                const auto stop = std::chrono::steady_clock::now();
                latencies.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
                ++count;
                ++samples;
                if (!view.autoCompletionPopupView()->isHidden()) ++shown;
            }
        }
        state.PauseTiming();
        for (int i = 0; i < count; ++i) press(&view, Qt::Key_Backspace, QStringLiteral("\b"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["candidates"] = static_cast<double>(words->generalWords.size());
    state.counters["script_MB"] = static_cast<double>(view.documentLength()) / (1024.0 * 1024.0);
    state.counters["list_open_share"] = samples ? static_cast<double>(shown) / static_cast<double>(samples) : 0;
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_KeystrokeWithCompletionOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    const int status = cobblemere::bench::runUiBenchmarks(argc, argv, /*mainExecutor=*/false);
    if (!gFixtureFolder.empty()) std::filesystem::remove_all(gFixtureFolder);
    return status;
}
