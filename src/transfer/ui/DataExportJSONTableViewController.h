/*
 * Supplies the shared export page with a JSON type for the picked range; with no option rows,
 * section 1 stays empty.
 */
#pragma once

#include "transfer/ui/DataExportCommonTableViewController.h"

namespace cobblemere {

// The JSON page: the range only.
class DataExportJSONTableViewController : public DataExportCommonTableViewController {
public:
    using DataExportCommonTableViewController::DataExportCommonTableViewController;
    ExportDataProtocolExportType exportType() const override { return ExportDataProtocolExportType::json(rangeType()); }
};

}  // namespace cobblemere
