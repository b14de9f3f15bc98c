#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "grid/SpreadsheetSelection.h"

namespace cobblemere {

// What the layout asks of the grid that hosts it. Counts are in layout terms: item columns
// include the leading column, and an empty grid still has one section for its header row.
class SpreadsheetLayoutDataSource {
public:
    virtual ~SpreadsheetLayoutDataSource() = default;

    virtual std::int64_t numberOfItemColumns() = 0;
    virtual std::int64_t numberOfSections() = 0;
    // Title of item column item (>= 1), measured for the column width.
    virtual std::string titleForColumn(std::int64_t item) = 0;
    // One-line display text of a cell (item >= 1); absent for NULL, measured as "(NULL)".
    virtual std::optional<std::string> cellText(const SpreadsheetIndexPath& indexPath) = 0;
    // Room a cell keeps beside its text for a mark drawn at its trailing edge (the arrow of a
    // cell that opens something), added to the text's measured width.
    virtual double cellAccessoryWidth(const SpreadsheetIndexPath& indexPath) {
        (void)indexPath;
        return 0;
    }
};

}  // namespace cobblemere
