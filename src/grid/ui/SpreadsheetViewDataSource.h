#pragma once

#include <cstdint>
#include <string>

#include "database/SQLiteValue.h"

namespace cobblemere {

class SpreadsheetView;

// What a screen supplies to the grid: its shape and its values. Every operation speaks in data
// coordinates (column and row from 0) and gets the asking grid first. The grid holds its data
// source without owning it.
class SpreadsheetViewDataSource {
public:
    virtual ~SpreadsheetViewDataSource() = default;

    virtual std::int64_t numberOfColumns(SpreadsheetView& spreadsheetView) = 0;
    virtual std::int64_t numberOfRows(SpreadsheetView& spreadsheetView) = 0;
    virtual std::string columnTitle(SpreadsheetView& spreadsheetView, std::int64_t column) = 0;
    virtual SQLiteValue value(SpreadsheetView& spreadsheetView, std::int64_t column, std::int64_t row) = 0;

    // A pending edit: the cell gets the edited background.
    virtual bool isCellEdited(SpreadsheetView& spreadsheetView, std::int64_t column, std::int64_t row) {
        (void)spreadsheetView, (void)column, (void)row;
        return false;
    }
    virtual bool showsRightArrowIcon(SpreadsheetView& spreadsheetView, std::int64_t column, std::int64_t row) {
        (void)spreadsheetView, (void)column, (void)row;
        return false;
    }
    // Asked only while whole rows are selected: whether Delete is offered.
    virtual bool canDeleteRows(SpreadsheetView& spreadsheetView) {
        (void)spreadsheetView;
        return false;
    }
};

}  // namespace cobblemere
