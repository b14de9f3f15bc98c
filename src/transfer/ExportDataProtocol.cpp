/*
 * Turns a source's three capability answers into the ordered list of range choices. A source that
 * supports none gives an empty list, and the single-table range is not among the choices.
 */
#include "transfer/ExportDataProtocol.h"

namespace cobblemere {

std::vector<ExportDataProtocolExportRangeType> offeredExportRanges(const ExportDataProtocol& source) {
    std::vector<ExportDataProtocolExportRangeType> ranges;
    if (source.supportsSelectedFieldsRange()) ranges.push_back(ExportDataProtocolExportRangeType::selectedFields());
    if (source.supportsDisplayingRowsRange()) ranges.push_back(ExportDataProtocolExportRangeType::displayingRows());
    if (source.supportsWholeTableRange()) ranges.push_back(ExportDataProtocolExportRangeType::wholeTable());
    return ranges;
}

}  // namespace cobblemere
