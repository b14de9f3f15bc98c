#include "foundation/ui/CMNavigationController.h"

#include <QWidget>

#include "platform/ui/Appearance.h"

namespace cobblemere {

void CMNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    // The Base role is the palette's content background, so a palette change (light or dark)
    // carries through without a fixed colour.
    view()->setBackgroundRole(QPalette::Base);
    view()->setAutoFillBackground(true);
}

}  // namespace cobblemere
