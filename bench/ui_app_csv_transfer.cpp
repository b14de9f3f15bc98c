// Through the screens, side by side with the sqlite3 shell on the same files:
//   - a whole-table CSV export of 1,000,000 rows to a file from a table data screen's export
//     sheet ("Export to File": the text made on the screen's queue, the file written, the share
//     step reached), against `sqlite3 -csv -header db "SELECT * FROM big" > file`;
//   - an import of the CSV that export wrote through the "Import CSV" form into a new table
//     (Import pressed until "Importing Finished"), against `sqlite3 db ".import --csv file t"`.
// Our runs happen in this process (a screen needs the application); the shell runs as a child
// per iteration. Peaks: this process's peak resident set after the runs, and the shell's largest
// child peak (measure the shell alone with /usr/bin/time -v for its own figure).
#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "UiBenchSupport.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "data/ui/TableDataViewController.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTable.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "transfer/DataImportSource.h"
#include "transfer/ui/DataExportCommonTableViewController.h"
#include "transfer/ui/DataExportViewController.h"
#include "transfer/ui/DataImportCSVTableViewController.h"
#include "transfer/ui/ExportFileShare.h"

namespace {

namespace fs = std::filesystem;
using namespace cobblemere;
using namespace cobblemere::bench;

constexpr int kRows = 1'000'000;

const fs::path& folder() {
    static const fs::path path = [] {
        const fs::path& scratch = runScratchFolder("bench_ui_csv_transfer_");
        usePrivateHome(scratch / "home");
        return scratch;
    }();
    return path;
}

const fs::path& bigDatabase() {
    static const fs::path path = [] {
        const fs::path file = folder() / "big.db";
        runScriptOrDie(file,
                       "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT);"
                       "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                           std::to_string(kRows) +
                           ") INSERT INTO big SELECT i, 'name ' || i, i * 0.25, "
                           "CASE WHEN i % 10 = 0 THEN 'has, comma' ELSE 'plain \"q\"' END FROM c;");
        return file;
    }();
    return path;
}

// The CSV the sheet exported last (kept from the share step for the import run).
fs::path& exportedCSV() {
    static fs::path path;
    return path;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

ChildRun shell(const std::string& command) {
    return inChild([command] { return std::system(command.c_str()) == 0; });
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void BM_ExportWholeTableCSV(benchmark::State& state) {
    const fs::path db = bigDatabase();
    SideBySideRuns runs("sqlite3");
    std::optional<fs::path> shared;
    setExportSharePresenter([&](QWidget*, ShareItem item, std::function<void(std::optional<std::string>)> done) {
        // Keep a copy of the written file for the import benchmark, then let the sheet remove it.
        const fs::path file = CobblemereConstants::temporaryDirectoryURL() / item.suggestedFileName;
        std::error_code ignored;
        fs::copy_file(file, folder() / "exported.csv", fs::copy_options::overwrite_existing, ignored);
        shared = file;
        done(std::nullopt);
    });
    for (auto _ : state) {
        auto document = std::make_shared<CMLocalDatabase>(db);
        std::optional<SQLiteError> error;
        auto table = CMLocalDatabaseTable::makeForLocalDatabase(*document, "big", error);
        auto* screen = new TableDataViewController;
        screen->setTable(table, document);
        auto window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(screen));
        window->resize(1000, 700);
        window->show();
        waitUntil([&] { return screen->queryRunner() && !screen->isLoading(); });
        DataExportViewController::presentExport(*screen, *screen);
        auto* sheet = qobject_cast<DataExportViewController*>(
            qobject_cast<NavigationController*>(screen->presentedViewController())->topViewController());
        waitUntil([&] { return sheet->currentContentViewController() != nullptr; });
        DataExportCommonTableViewController* page = sheet->currentContentViewController();
        DataExportRangePickerCell* picker = nullptr;
        for (auto* cell : page->view()->findChildren<DataExportRangePickerCell*>()) picker = cell;
        page->dataExportRangePickerCellDidPickRange(*picker, ExportDataProtocolExportRangeType::wholeTable());
        shared.reset();

        const auto start = std::chrono::steady_clock::now();
        page->exportToFile();
        waitUntil([&] { return shared.has_value() && !page->isExporting(); });
        ChildRun ours{seconds(start), peakMegabytes(), fs::exists(folder() / "exported.csv")};

        screen->dismiss(false);
        window.reset();
        QCoreApplication::processEvents();
        const ChildRun theirs =
            shell("sqlite3 -csv -header " + quoted(db) + " 'SELECT * FROM big;' > " + quoted(folder() / "shell.csv"));
        if (!runs.add(state, ours, theirs)) break;
    }
    exportedCSV() = folder() / "exported.csv";
    setExportSharePresenter({});
    runs.report(state);
}

void BM_ImportCSVThroughTheForm(benchmark::State& state) {
    if (exportedCSV().empty()) {
        state.SkipWithError("run the export benchmark first");
        return;
    }
    SideBySideRuns runs("sqlite3");
    int iteration = 0;
    for (auto _ : state) {
        const fs::path ourDb = folder() / ("ours" + std::to_string(iteration) + ".db");
        const fs::path shellDb = folder() / ("shell" + std::to_string(iteration) + ".db");
        ++iteration;
        runScriptOrDie(ourDb, "PRAGMA user_version = 1;");
        auto* form = new DataImportCSVTableViewController;
        form->databaseURL = ourDb;
        auto window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(form));
        window->resize(700, 700);
        window->show();
        QCoreApplication::processEvents();
        BrowseFileListTabBarController browser;
        form->didPickURLs(browser, {exportedCSV()});

        const auto start = std::chrono::steady_clock::now();
        form->startImport();
        AlertController* alert = nullptr;
        waitUntil([&] {
            alert = qobject_cast<AlertController*>(form->presentedViewController());
            return alert != nullptr && !form->isImporting();
        });
        ChildRun ours{seconds(start), peakMegabytes(), alert->title() == "Importing Finished"};
        alert->choose(0);
        QCoreApplication::processEvents();
        window.reset();
        QCoreApplication::processEvents();

        const ChildRun theirs =
            shell("sqlite3 " + quoted(shellDb) + " '.import --csv " + exportedCSV().string() + " t'");
        if (!runs.add(state, ours, theirs)) break;
    }
    runs.report(state);
}

}  // namespace

BENCHMARK(BM_ExportWholeTableCSV)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ImportCSVThroughTheForm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) { return runUiBenchmarks(argc, argv); }
