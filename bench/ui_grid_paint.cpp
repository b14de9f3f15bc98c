// Cost of painting one frame of the grid over a virtual data source, at several row and column
// counts. A frame paints only the visible cells, so its cost and the memory used must not grow
// with the number of rows.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <string>

#include "UiBenchSupport.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"
#include "grid/ui/SpreadsheetView.h"

namespace cobblemere {
namespace {

class VirtualRows : public SpreadsheetViewDataSource, public SpreadsheetViewDelegate {
public:
    VirtualRows(std::int64_t rows, std::int64_t columns) : rows_(rows), columns_(columns) {}
    std::int64_t numberOfColumns(SpreadsheetView&) override { return columns_; }
    std::int64_t numberOfRows(SpreadsheetView&) override { return rows_; }
    std::string columnTitle(SpreadsheetView&, std::int64_t column) override {
        return "column_" + std::to_string(column);
    }
    SQLiteValue value(SpreadsheetView&, std::int64_t column, std::int64_t row) override {
        switch (column % 4) {
        case 0:
            return SQLiteValue::integer(std::to_string(row));
        case 1:
            return SQLiteValue::text("text of row " + std::to_string(row) + ", column " + std::to_string(column));
        case 2:
            return (row % 3 == 0) ? SQLiteValue::null() : SQLiteValue::float_(std::to_string(row * 0.25));
        default:
            return SQLiteValue::blob(std::vector<std::uint8_t>(static_cast<std::size_t>(row % 64), 0x5A));
        }
    }
    void openTextEditor(SpreadsheetView&, const SQLiteValue&) override {}
    void present(ViewController*, bool, std::function<void()>) override {}

private:
    std::int64_t rows_;
    std::int64_t columns_;
};

void BM_GridPaintFrame(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    const std::int64_t columns = state.range(1);
    VirtualRows source(rows, columns);
    SpreadsheetView view;
    view.resize(1280, 800);
    view.setDataSource(&source);
    view.setDelegate(&source);
    view.selectCell({2, 5}, SpreadsheetSelectionChangeCause::touch);
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const double contentHeight = view.layout().collectionViewContentSize().height;
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Jump through the whole grid, so no frame shows rows painted before.
        const double fraction = static_cast<double>((frame * 7919) % 1000) / 1000.0;
        view.setContentOffset({static_cast<double>((frame % 3) * 400), fraction * contentHeight});
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    state.counters["rss_MB"] = bench::residentMegabytes();
}

BENCHMARK(BM_GridPaintFrame)
    ->ArgNames({"rows", "columns"})
    ->Args({1'000'000, 10})
    ->Args({100'000'000, 10})
    ->Args({1'000'000, 200})
    ->Args({100'000'000, 200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cobblemere

int main(int argc, char** argv) { return cobblemere::bench::runUiBenchmarks(argc, argv, /*mainExecutor=*/false); }
