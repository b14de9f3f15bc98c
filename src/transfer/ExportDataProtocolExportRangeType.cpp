/*
 * Builds the range that carries a table and gives each kind of range its localized title. A
 * table's name is read each time the title is asked for.
 */
#include "transfer/ExportDataProtocolExportRangeType.h"

#include "database/CMDatabaseTableKindProtocol.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

ExportDataProtocolExportRangeType ExportDataProtocolExportRangeType::table(
    std::shared_ptr<CMDatabaseTableKindProtocol> table) {
    ExportDataProtocolExportRangeType range(Kind::table);
    range.table_ = std::move(table);
    return range;
}

std::string ExportDataProtocolExportRangeType::title() const {
    switch (kind_) {
    case Kind::table:
        // A table range made from a null pointer shows empty quotes, since the name is read only
        // after the null test.
        return localizedFormat("Table \"%@\"", {table_ ? table_->name() : std::string()});
    case Kind::selectedFields:
        return localizedString("Selected Fields");
    case Kind::displayingRows:
        return localizedString("Displaying Rows");
    case Kind::wholeTable:
        return localizedString("Whole Table");
    }
    return {};
}

}  // namespace cobblemere
