#pragma once

#include <memory>
#include <string>

namespace cobblemere {

class CMDatabaseTableKindProtocol;

// Which rows an export covers. Two ranges are the same choice when their kinds are equal; the
// table of `table` is not compared. Copied, never shared (the table inside is a shared
// reference).
class ExportDataProtocolExportRangeType {
public:
    enum class Kind { table, selectedFields, displayingRows, wholeTable };

    static ExportDataProtocolExportRangeType table(std::shared_ptr<CMDatabaseTableKindProtocol> table);
    static ExportDataProtocolExportRangeType selectedFields() {
        return ExportDataProtocolExportRangeType(Kind::selectedFields);
    }
    static ExportDataProtocolExportRangeType displayingRows() {
        return ExportDataProtocolExportRangeType(Kind::displayingRows);
    }
    static ExportDataProtocolExportRangeType wholeTable() {
        return ExportDataProtocolExportRangeType(Kind::wholeTable);
    }

    Kind kind() const { return kind_; }
    // The table of `table`; null otherwise.
    const std::shared_ptr<CMDatabaseTableKindProtocol>& tableObject() const { return table_; }

    // The picker title: "Table "<name>"", "Selected Fields", "Displaying Rows" or "Whole Table".
    std::string title() const;

    friend bool operator==(const ExportDataProtocolExportRangeType& a, const ExportDataProtocolExportRangeType& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit ExportDataProtocolExportRangeType(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::shared_ptr<CMDatabaseTableKindProtocol> table_;
};

}  // namespace cobblemere
