/*
 * Builds the title and message of a removal question from localized patterns, choosing name and
 * subject together so that both texts agree in number. It neither shows the question nor removes
 * anything.
 */
#include "browser/ui/CMFileListRemoveConfirmation.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

std::optional<CMFileListRemoveConfirmation> CMFileListRemoveConfirmation::make(const std::vector<CMFileItemPtr>& items,
                                                                               const std::string& listName) {
    if (items.empty()) return std::nullopt;
    std::string name;
    std::string subject;
    if (items.size() == 1) {
        name = items.front()->fileURL().filename().string();
        subject = localizedString("This item");
    } else {
        name = localizedFormat("%d item(s)", {std::to_string(items.size())});
        subject = localizedString("These items");
    }
    // A path that is empty or ends in a separator has no file name, so no question is made.
    if (name.empty()) return std::nullopt;
    CMFileListRemoveConfirmation confirmation;
    confirmation.title = localizedFormat("Are you sure you want to remove \"%@\" from \"%@\" list?", {name, listName});
    confirmation.message = localizedFormat("%@ will be removed from \"%@\" list.", {subject, listName});
    return confirmation;
}

}  // namespace cobblemere
