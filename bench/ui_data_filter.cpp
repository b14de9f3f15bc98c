// Applying a filter to a table data screen on a 1,000,000-row table with "NO LIMIT", as the
// filter editor's Apply hands it over, until the filtered rows are loaded; beside it the sqlite3
// shell running the same SELECT (output discarded).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "UiBenchSupport.h"
#include "data/FilterExpression.h"
#include "data/ui/TableDataViewController.h"
#include "database/CMLocalDatabase.h"
#include "foundation/preferences/Preferences.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using namespace cobblemere;
using namespace cobblemere::bench;

constexpr int kRows = 1'000'000;

// The path is the same from run to run, so databasePath() deletes an old big.db before creating
// the new one.
std::filesystem::path folder() { return std::filesystem::temp_directory_path() / "cobblemere_bench_ui_filter"; }

std::filesystem::path databasePath() {
    static const std::filesystem::path path = [] {
        std::filesystem::create_directories(folder());
        auto file = folder() / "big.db";
        std::filesystem::remove(file);
        std::optional<SQLiteError> error;
        CMLocalDatabase::createNewDatabase(file, CMLocalDatabase::JournalMode::delete_, nullptr, error);
        CMLocalDatabase db(file);
        db.executeSQLWithoutPrepare(
            "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, score REAL);"
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                std::to_string(kRows) +
                ")"
                " INSERT INTO big SELECT i, 'name ' || i, i * 0.5 FROM c;",
            error);
        // A missing or half-filled table would still give timings, but for the wrong number of
        // rows, so the program stops here.
        if (error) std::abort();
        return file;
    }();
    return path;
}

// name contains "99" or score is at least 490000 (as text: SQLite compares it as a number): 55,460 rows.
std::shared_ptr<FilterExpression> filter() {
    // The first condition keeps its default operator and matches 45,739 names. The second matches
    // ids 980,000 to 1,000,000, because score is half the id; 9,721 of these have no "99" in the
    // name, which gives the 55,460 rows in total.
    auto root = FilterExpression::make();
    auto first = root->appendNewChild();
    first->setField("name");
    first->setValue("99");
    auto second = root->appendNewChild();
    second->setLogicCompoundOperator(FilterLogicCompoundOperator::or_);
    second->setField("score");
    second->setExpressionOperator(FilterOperator::greaterOrEqualThan);
    second->setValue("490000");
    return root;
}

void BM_ApplyFilterNoLimit(benchmark::State& state) {
    // Set before the screen is given its table, so that the first load already runs without a
    // limit.
    Preferences::dataEditor().setLimitRowsStyle(PreferencesLimitRowsStyle::noLimit);
    auto document = std::make_shared<CMLocalDatabase>(databasePath());
    std::optional<SQLiteError> error;
    auto table = CMLocalDatabaseTable::makeForLocalDatabase(*document, "big", error);
    Window window;
    auto* screen = new TableDataViewController;
    screen->setTable(table, document);
    window.setRootViewController(new NavigationController(screen));
    window.resize(1000, 700);
    window.show();
    // A screen that has not started its query could also report that it is not loading, so the
    // query runner must exist as well. The unfiltered load ends here, outside the timed loop.
    waitUntil([&] { return screen->queryRunner() && !screen->isLoading(); });
    const auto root = filter();
    // The benchmark does not create this file; the conditions are handed over in root, and the
    // path goes along with them.
    const std::filesystem::path file = folder() / "f.cmfilter";
    for (auto _ : state) {
        screen->applyFilter(file, *root);
        // This relies on the screen counting as loading by the time applyFilter returns. If
        // loading began later, the wait would end at once and the old rows would be measured.
        waitUntil([&] { return !screen->isLoading(); });
        // repaint() draws immediately, whereas update() would only queue a paint that might fall
        // outside the iteration.
        screen->spreadsheetView->viewport()->repaint();
        benchmark::DoNotOptimize(screen->storedRowCount());
    }
    // Should read 55,460; another number means that the filter or the table has changed and the
    // times no longer compare.
    state.counters["rows"] = static_cast<double>(screen->storedRowCount());
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_Sqlite3ShellSameSelect(benchmark::State& state) {
    // The WHERE clause comes from the same filter() as the screen's, so a change to the conditions
    // reaches both benchmarks.
    const std::string sql = "SELECT * , rowid AS rowid FROM big WHERE " + filter()->whereClause(true) + ";";
    std::string command = "sqlite3 '" + databasePath().string() + "' \"" + sql + "\" > /dev/null";
    for (char& c : command)
        if (c == '\n') c = ' ';
    for (auto _ : state) {
        // system() returns after the shell has finished, so the time includes starting the process
        // and opening the database.
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    }
}

BENCHMARK(BM_ApplyFilterNoLimit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sqlite3ShellSameSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The home lies inside the benchmark's folder and is set before a preference is read or
    // written.
    cobblemere::bench::usePrivateHome(folder() / "home");
    return cobblemere::bench::runUiBenchmarks(argc, argv);
}
