#pragma once

#include <functional>
#include <string>

namespace cobblemere {

class ViewController;

// What the user chose about a file changed elsewhere while it was being edited.
struct DocumentConflictChoices {
    std::function<void()> reload;    // take the file's version (after a confirmation)
    std::function<void()> keepMine;  // write the edited text over the file
    std::function<void()> cancel;    // decide later: both versions stay
};

// Presents the conflict alert over `host` for the file named `fileName`: "Reload" (confirmed,
// since unsaved edits are dropped), "Keep Mine" and "Cancel". Nothing is presented while `host`
// already presents something (an earlier alert is still open); false then.
bool presentDocumentConflictAlert(ViewController& host, const std::string& fileName, DocumentConflictChoices choices);

}  // namespace cobblemere
