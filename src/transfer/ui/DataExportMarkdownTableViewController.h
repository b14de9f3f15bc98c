/*
 * Gives the shared export page a Markdown type built from the current range; the base class's
 * defaults leave it without option rows.
 */
#pragma once

#include "transfer/ui/DataExportCommonTableViewController.h"

namespace cobblemere {

// The Markdown page: the range only.
class DataExportMarkdownTableViewController : public DataExportCommonTableViewController {
public:
    using DataExportCommonTableViewController::DataExportCommonTableViewController;
    ExportDataProtocolExportType exportType() const override {
        return ExportDataProtocolExportType::markdown(rangeType());
    }
};

}  // namespace cobblemere
