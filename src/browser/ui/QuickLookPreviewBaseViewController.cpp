/*
 * Plain constructor that just passes the parent on to ViewController.
 */
#include "browser/ui/QuickLookPreviewBaseViewController.h"

namespace cobblemere {

QuickLookPreviewBaseViewController::QuickLookPreviewBaseViewController(QObject* parent) : ViewController(parent) {}

}  // namespace cobblemere
