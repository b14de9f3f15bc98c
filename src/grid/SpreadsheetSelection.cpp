/*
 * Works out which cell a selection stands for and converts between its four corners and index
 * paths, using only the stored begin and end.
 */
#include "grid/SpreadsheetSelection.h"

namespace cobblemere {

std::optional<SpreadsheetIndexPath> SpreadsheetSelection::singleCellIndexPath() const {
    if (selectionType == SelectionType::items && beginIndexPath == endIndexPath) return beginIndexPath;
    return std::nullopt;
}

std::optional<SpreadsheetSelectionCorner> SpreadsheetSelection::corner(const SpreadsheetIndexPath& indexPath) const {
    // Corners can coincide, and the first match wins: a one-cell selection yields begin for its
    // cell, and a one-row selection yields only begin or end, since the mixed corners equal those
    // two.
    for (auto candidate : {SpreadsheetSelectionCorner::begin, SpreadsheetSelectionCorner::beginItemEndSection,
                           SpreadsheetSelectionCorner::end, SpreadsheetSelectionCorner::endItemBeginSection}) {
        if (this->indexPath(candidate) == indexPath) return candidate;
    }
    return std::nullopt;
}

SpreadsheetIndexPath SpreadsheetSelection::indexPath(SpreadsheetSelectionCorner corner) const {
    switch (corner) {
    case SpreadsheetSelectionCorner::begin:
        return beginIndexPath;
    case SpreadsheetSelectionCorner::beginItemEndSection:
        return {beginIndexPath.item, endIndexPath.section};
    case SpreadsheetSelectionCorner::end:
        return endIndexPath;
    case SpreadsheetSelectionCorner::endItemBeginSection:
        return {endIndexPath.item, beginIndexPath.section};
    }
    return beginIndexPath;
}

}  // namespace cobblemere
