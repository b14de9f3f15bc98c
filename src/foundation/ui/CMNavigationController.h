#pragma once

#include "platform/ui/NavigationController.h"

namespace cobblemere {

// The navigation controller of the application's own stacks: its view shows the palette's
// system background, following light and dark.
class CMNavigationController : public NavigationController {
    Q_OBJECT
public:
    explicit CMNavigationController(ViewController* root = nullptr, QObject* parent = nullptr)
        : NavigationController(root, parent) {}

protected:
    void viewDidLoad() override;
};

}  // namespace cobblemere
