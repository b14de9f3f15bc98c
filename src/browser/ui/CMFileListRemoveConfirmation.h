#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser/CMFileItem.h"

namespace cobblemere {

class AlertController;

// The question asked before items are taken out of the Recents or External Files list (the
// files themselves stay). The texts name one item by its file name, several by their count.
struct CMFileListRemoveConfirmation {
    std::string title;
    std::string message;

    // Nothing when there is nothing to name.
    static std::optional<CMFileListRemoveConfirmation> make(const std::vector<CMFileItemPtr>& items,
                                                            const std::string& listName);
};

}  // namespace cobblemere
