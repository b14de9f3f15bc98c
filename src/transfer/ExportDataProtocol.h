#pragma once

#include "database/SQLiteError.h"
#include "transfer/ExportDataProtocolExportType.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace cobblemere {

// The export text, or why there is none.
using ExportTextResult = std::variant<std::string, SQLiteError>;

// What a screen offers to the export sheet. The sheet asks on the main thread; the completion
// of exportText may be called on another queue, and is called exactly once.
class ExportDataProtocol {
public:
    virtual ~ExportDataProtocol() = default;

    // Base name of an exported file.
    virtual std::string exportName() const = 0;
    // Whether "_" and the date and time are appended to the file name.
    virtual bool appendsDateToFileName() const = 0;
    virtual bool supportsSelectedFieldsRange() const = 0;
    virtual bool supportsDisplayingRowsRange() const = 0;
    virtual bool supportsWholeTableRange() const = 0;
    // Whether the INSERT and UPDATE statement formats are offered.
    virtual bool canExportStatements() const = 0;

    using ExportTextCompletion = std::function<void(ExportTextResult)>;
    virtual void exportText(const ExportDataProtocolExportType& exportType, ExportTextCompletion completion) = 0;
};

// The ranges the sheet offers, in this order: selected fields, displaying rows, whole table,
// each when the source supports it.
std::vector<ExportDataProtocolExportRangeType> offeredExportRanges(const ExportDataProtocol& source);

}  // namespace cobblemere
