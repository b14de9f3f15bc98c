// Cost of finding what a viewport shows: must not grow with the number of rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "grid/SpreadsheetLayout.h"

namespace {

using namespace cobblemere;

// Synthetic sheet that keeps only its two counts and builds titles and cell text on request, so
// 100,000,000 rows take no more memory here than 1,000. Each benchmark declares it before the
// layout that holds its address, so it is destroyed after that layout.
class BenchDataSource : public SpreadsheetLayoutDataSource {
public:
    BenchDataSource(std::int64_t columns, std::int64_t rows) : columns_(columns), rows_(rows) {}
    // One more than the count passed in: 30 columns are reported as 31 items.
    std::int64_t numberOfItemColumns() override { return columns_ + 1; }
    std::int64_t numberOfSections() override { return rows_; }
    std::string titleForColumn(std::int64_t item) override { return "column " + std::to_string(item); }
    // Derived from the position alone, so repeated runs see the same text: item 3 in section 2
    // gives 3 * 7919 + 2 = "23759".
    std::optional<std::string> cellText(const SpreadsheetIndexPath& p) override {
        return std::to_string(p.item * 7919 + p.section);
    }

private:
    std::int64_t columns_;
    std::int64_t rows_;
};

// Ignores the font and charges 8 per byte, which keeps real text measurement out of the timings:
// "column 12" is 72 wide.
double fixedWidth(std::string_view text, SpreadsheetTextFont) { return 8.0 * static_cast<double>(text.size()); }

// Visible range of a 1200 x 800 viewport at positions spread over the whole content.
void visibleRange(benchmark::State& state) {
    const auto rows = static_cast<std::int64_t>(state.range(0));
    BenchDataSource source(30, rows);
    SpreadsheetLayout layout(fixedWidth);
    layout.dataSource = &source;
    layout.prepareLayout();
    GridSize content = layout.collectionViewContentSize();
    std::uint64_t step = 0;
    for (auto _ : state) {
        // Unsigned overflow wraps modulo 2^64, and the start at 0 makes the sequence of positions
        // the same in every run.
        step = step * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 24 bits divided by 2^24 give a fraction in [0, 1); fy takes the next 24 bits
        // down, so the two share none.
        double fx = static_cast<double>(step >> 40) / static_cast<double>(1ULL << 24);
        double fy = static_cast<double>((step >> 16) & 0xFFFFFF) / static_cast<double>(1ULL << 24);
        GridRect viewport{fx * content.width, fy * content.height, 1200, 800};
        benchmark::DoNotOptimize(layout.visibleRange(viewport));
    }
}
BENCHMARK(visibleRange)->Arg(1'000)->Arg(100'000'000);

// Every element a 1200 x 800 viewport shows (cells, headers, selection).
void elementsInViewport(benchmark::State& state) {
    const auto rows = static_cast<std::int64_t>(state.range(0));
    BenchDataSource source(30, rows);
    SpreadsheetLayout layout(fixedWidth);
    layout.dataSource = &source;
    layout.prepareLayout();
    layout.setBoundsSize({1200, 800});
    layout.setSelection(SpreadsheetSelection::cell({3, rows / 2}), SpreadsheetSelectionChangeCause::touch);
    GridSize content = layout.collectionViewContentSize();
    double y = 0;
    for (auto _ : state) {
        // A step longer than the 800 viewport height means consecutive scroll positions do not
        // overlap, except possibly after the wrap to 0.
        y += 997;
        if (y > content.height - 800) y = 0;
        layout.setContentOffset({0, y});
        benchmark::DoNotOptimize(layout.layoutAttributesForElementsInRect(layout.visibleRect()));
    }
}
BENCHMARK(elementsInViewport)->Arg(1'000)->Arg(100'000'000);

// Preparation between scroll steps: counts only, the widths stay measured.
void prepareWhileScrolling(benchmark::State& state) {
    BenchDataSource source(30, static_cast<std::int64_t>(state.range(0)));
    SpreadsheetLayout layout(fixedWidth);
    layout.dataSource = &source;
    // The first preparation stays outside the timed loop, so only repeat calls are counted.
    layout.prepareLayout();
    for (auto _ : state) {
        layout.prepareLayout();
        benchmark::DoNotOptimize(layout.columnsWidth().data());
    }
}
BENCHMARK(prepareWhileScrolling)->Arg(1'000)->Arg(100'000'000);

}  // namespace

BENCHMARK_MAIN();
