/*
 * Plain constructor that just passes the parent on to TableViewController.
 */
#include "browser/ui/QuickLookPreviewBaseTableViewController.h"

namespace cobblemere {

QuickLookPreviewBaseTableViewController::QuickLookPreviewBaseTableViewController(QObject* parent)
    : TableViewController(parent) {}

}  // namespace cobblemere
