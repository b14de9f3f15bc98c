#pragma once

#include <functional>
#include <string>

namespace cobblemere {

class AlertController;

// The name prompts of a folder screen (new item, rename): an alert with one text field,
// "Cancel" and "OK". When it shows, the name part before the extension is selected for a file
// and the whole text for a folder; "OK" is enabled only while the text is not empty.
struct CMFileNamePrompt {
    struct Options {
        std::string title;
        std::string message;
        std::string text;
        bool isFolder = false;
        std::function<void(const std::string& text)> confirmed;  // "OK" with the text as typed
    };
    static AlertController* make(Options options);
    // Focuses the field and selects the name part; call once the alert is shown.
    static void beginEditing(AlertController& prompt, bool isFolder);
    // How many characters (UTF-16 units) the selection covers at first.
    static int selectionLength(const std::string& text, bool isFolder);
};

}  // namespace cobblemere
