// Import of a generated 1,000,000-row CSV (quoted fields with embedded commas, quotes and line
// breaks) into a new table, side by side with `sqlite3 .import --csv` of the same file: the
// engine's two paths, and the command line's import-csv (its handler, reading the file as a
// stream) at 250,000 and 1,000,000 rows so that a peak growing with the file would show. Each
// run happens in a child process, so a peak is that child's peak resident set, the same measure
// for both tools.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchSupport.h"

#include "app/ImportCSVIntentHandler.h"
#include "database/CMLocalDatabase.h"
#include "transfer/DataImportCSV.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;
using bench::ChildRun;
using bench::inChild;

const fs::path& workDir() { return bench::runScratchFolder("bench_csv_import_"); }

fs::path csvPath(int rows = 1000000) {
    static std::map<int, fs::path> made;
    if (auto found = made.find(rows); found != made.end()) return found->second;
    const fs::path path = [rows] {
        fs::path p = workDir() / ("rows" + std::to_string(rows) + ".csv");
        std::ofstream out(p, std::ios::binary);
        out << "id,name,amount,note\n";
        std::string line;
        for (int i = 0; i < rows; ++i) {
            line = std::to_string(i);
            line += ",\"Name ";
            line += std::to_string(i % 9973);
            line += ", Jr.\",";
            line += std::to_string(i * 0.25);
            line += ",\"said \"\"hi\"\"\nthen left, quietly\"\n";
            out << line;
        }
        return p;
    }();
    made.emplace(rows, path);
    return path;
}

// sqlite3 .import --csv of the same file into a new database, in a child.
ChildRun shellImport(const fs::path& csv) {
    const fs::path db = workDir() / "shell.db";
    fs::remove(db);
    const std::string command = ".import --csv " + csv.string() + " rows";
    return inChild([&] {
        ::execlp("sqlite3", "sqlite3", db.c_str(), command.c_str(), static_cast<char*>(nullptr));
        return false;
    });
}

// Each iteration runs our import and then the shell's on the same file, so a machine whose load
// drifts weighs on both alike; the time reported is ours, the counters give both, their ratio
// and both peaks.
template <typename Ours>
void sideBySide(benchmark::State& state, const fs::path& csv, Ours ours) {
    bench::SideBySideRuns runs("shell");
    for (auto _ : state) {
        const ChildRun a = ours();
        if (!runs.add(state, a, shellImport(csv))) return;
    }
    runs.report(state);
}

void importWith(benchmark::State& state, bool useVirtualTable) {
    const fs::path csv = csvPath();
    sideBySide(state, csv, [&] {
        const fs::path db = workDir() / "ours.db";
        fs::remove(db);
        { std::ofstream touch(db); }
        return inChild([&] {
            auto database = std::make_shared<CMLocalDatabase>(db);
            DataImportCSVSettings settings(DataImportSource::fromFile(csv), false, true, std::nullopt,
                                           CSVDelimiter::comma, "rows", database, false);
            try {
                return DataImportCSV::importNow(settings, useVirtualTable) == 1000000;
            } catch (...) {
                return false;
            }
        });
    });
}

void BM_ImportCSVReader(benchmark::State& state) { importWith(state, false); }
void BM_ImportVirtualTable(benchmark::State& state) { importWith(state, true); }

// `import-csv --import-source file` as the command line runs it: the handler opens the database
// in a bookmarked folder, loads its tables and imports the file into a new table.
void BM_CommandLineImport(benchmark::State& state) {
    const fs::path csv = csvPath(static_cast<int>(state.range(0)));
    const fs::path folder = workDir() / "cli";
    fs::create_directories(folder);
    sideBySide(state, csv, [&] {
        const fs::path db = folder / "ours.db";
        fs::remove(db);
        { std::ofstream touch(db); }
        return inChild([&] {
            ImportCSVIntentHandler handler([folder] {
                CMFileItemSet items;
                items.insert(CMFileItem::make(folder));
                return items;
            });
            ImportCSVIntent intent;
            intent.externalFolder = IntentFolder{folder.string(), folder.filename().string(), folder};
            intent.database = "ours.db";
            intent.importSource = IntentCSVImportSource::csvFile;
            intent.csvFile = csv;
            intent.importTableOption = ImportToTableOption::inputTableName;
            intent.inputTableName = "rows";
            return handler.handle(intent).code == ImportCSVIntentResponseCode::success;
        });
    });
}

BENCHMARK(BM_ImportCSVReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportVirtualTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CommandLineImport)
    ->Arg(250000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
