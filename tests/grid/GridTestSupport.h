#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/SpreadsheetLayout.h"

namespace cobblemere::testing {

// Counts UTF-8 code points, so widths are predictable and combining marks count.
inline std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// Deterministic widths: titles 2.5 points and cell texts 5.5 points per code point. Counts calls.
struct CountingMeasurer {
    std::shared_ptr<std::int64_t> calls = std::make_shared<std::int64_t>(0);
    SpreadsheetTextMeasurer function() const {
        return [calls = calls](std::string_view text, SpreadsheetTextFont font) {
            ++*calls;
            return static_cast<double>(codePoints(text)) * (font == SpreadsheetTextFont::columnTitle ? 2.5 : 5.5);
        };
    }
};

// A grid as the hosting widget presents it to the layout: data columns plus the leading one,
// and one section even without rows.
class FakeGridDataSource : public SpreadsheetLayoutDataSource {
public:
    std::int64_t dataColumns = 0;
    std::int64_t dataRows = 0;
    std::vector<std::string> titles;
    // Texts by data column, then row; missing entries are empty, std::nullopt is NULL.
    std::vector<std::vector<std::optional<std::string>>> cells;

    // Overrides the item column count (to present a grid with only the leading column).
    std::optional<std::int64_t> itemColumns;

    std::int64_t numberOfItemColumns() override {
        if (itemColumns) return *itemColumns;
        return dataColumns >= 1 ? dataColumns + 1 : 0;
    }
    std::int64_t numberOfSections() override { return dataRows == 0 ? 1 : dataRows; }
    std::string titleForColumn(std::int64_t item) override {
        auto column = static_cast<std::size_t>(item - 1);
        return column < titles.size() ? titles[column] : std::string();
    }
    std::optional<std::string> cellText(const SpreadsheetIndexPath& indexPath) override {
        auto column = static_cast<std::size_t>(indexPath.item - 1);
        auto row = static_cast<std::size_t>(indexPath.section);
        if (column >= cells.size() || row >= cells[column].size()) return std::string();
        return cells[column][row];
    }
};

struct RecordedChange {
    std::optional<SpreadsheetSelection> previous;
    std::optional<SpreadsheetSelection> current;
    SpreadsheetSelectionChangeCause cause;
};

class RecordingDelegate : public SpreadsheetLayoutDelegate {
public:
    std::vector<RecordedChange> changes;
    std::vector<SpreadsheetDecorationKind> dragsBegun;
    int dragsEnded = 0;
    int menuToggles = 0;

    void selectionDidChange(const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override {
        changes.push_back({previous, current, cause});
    }
    void selectionDragDidBegin(SpreadsheetDecorationKind handle) override { dragsBegun.push_back(handle); }
    void toggleEditMenu() override { ++menuToggles; }
    void selectionDragDidEnd() override { ++dragsEnded; }
};

// A prepared layout over a grid whose columns all measure 52 points (empty titles and cells):
// item columns start at x 0.5, 35.5, 87.5, 139.5, ...
struct GridFixture {
    FakeGridDataSource source;
    RecordingDelegate delegate;
    CountingMeasurer measurer;
    SpreadsheetLayout layout{measurer.function()};

    GridFixture(std::int64_t dataColumns, std::int64_t dataRows, GridSize bounds = {1000, 1000}) {
        source.dataColumns = dataColumns;
        source.dataRows = dataRows;
        layout.dataSource = &source;
        layout.delegate = &delegate;
        layout.setBoundsSize(bounds);
        layout.prepareLayout();
    }
};

inline SpreadsheetSelection items(SpreadsheetIndexPath begin, SpreadsheetIndexPath end) {
    return {begin, end, SpreadsheetSelection::SelectionType::items};
}
inline SpreadsheetSelection columns(std::int64_t firstItem, std::int64_t lastItem, std::int64_t lastSection) {
    return {{firstItem, 0}, {lastItem, lastSection}, SpreadsheetSelection::SelectionType::columns};
}
inline SpreadsheetSelection rows(std::int64_t firstSection, std::int64_t lastSection, std::int64_t lastItem) {
    return {{1, firstSection}, {lastItem, lastSection}, SpreadsheetSelection::SelectionType::rows};
}

}  // namespace cobblemere::testing

namespace cobblemere {
// Readable failure messages.
inline void PrintTo(const SpreadsheetIndexPath& p, std::ostream* os) {
    *os << "(" << p.item << "," << p.section << ")";
}
inline void PrintTo(const SpreadsheetSelection& s, std::ostream* os) {
    static const char* names[] = {"items", "columns", "rows"};
    *os << names[static_cast<int>(s.selectionType)] << " (" << s.beginIndexPath.item << "," << s.beginIndexPath.section
        << ")-(" << s.endIndexPath.item << "," << s.endIndexPath.section << ")";
}
inline void PrintTo(const GridRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
inline void PrintTo(const SpreadsheetVisibleRange& r, std::ostream* os) {
    *os << "columns " << r.firstColumn << ".." << r.lastColumn << ", rows " << r.firstRow << ".." << r.lastRow;
}
inline void PrintTo(const GridPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace cobblemere
