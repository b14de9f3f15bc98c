#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace cobblemere {

class NavigationController;
class ViewController;

// Which screen opens a document of a given type. The screens of databases, SQL scripts, CSV
// files and filter files register themselves here under their type identifier; a type without
// a registered screen opens nothing.
struct CMFileOpener {
    // Opens the file; `presenter` is the list screen the item was opened from.
    using Opener = std::function<void(ViewController& presenter, const std::filesystem::path& url)>;

    // Replaces any earlier opener of the type; an empty opener removes it.
    static void registerOpener(const std::string& typeIdentifier, Opener opener);
    static bool hasOpener(const std::string& typeIdentifier);
    // Runs the type's opener; false when none is registered.
    static bool open(const std::string& typeIdentifier, ViewController& presenter, const std::filesystem::path& url);

    // Presents a document's screen full-screen over the whole browser (from the presenter's tab
    // bar controller when it has one) with the open transition, and gives `firstScreen` (the
    // screen carrying the navigation buttons) a Done button that closes it with the close
    // transition.
    static void presentFullScreen(ViewController* screen, ViewController& presenter, ViewController* firstScreen,
                                  bool animated = true);
    // The same for a navigation controller: its first screen gets the Done button.
    static void presentFullScreen(NavigationController* navigationController, ViewController& presenter,
                                  bool animated = true);
};

}  // namespace cobblemere
