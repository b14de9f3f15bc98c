#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser/BrowseGoal.h"

class QObject;

namespace cobblemere {

class BrowseFileListTabBarController;
class ViewController;

// The browser as a sheet for picking one item, set up for a goal: the types that may be picked
// (with folders, so that folders can be entered), the prompt, and whether files may be created.
//   pickQuery     SQL scripts          "Please select or create a SQL file"
//   pickCSV       comma-separated text "Please select a CSV file"             no file creation
//   pickDatabase  databases, companions "Please select a database to diff"    no file creation
//   pickFilter    filter files         "Please select or create a filter file"
//   pickFolder    folders only         "Please select a directory to save."   titled "Save"
struct BrowsePickerSheet {
    struct Settings {
        std::vector<std::string> allowedUTIs;
        std::string prompt;
        bool allowCreateNewFile = true;
        std::string title;
    };
    // The settings of a picking goal; nothing for `browse`, which is not a picker.
    static std::optional<Settings> settings(BrowseGoal goal);

    // A browser configured for the goal, its delegate set, not yet presented; nothing for
    // `browse`. `delegate` must adopt BrowseFileListTabBarControllerDelegate.
    static BrowseFileListTabBarController* make(BrowseGoal goal, QObject* delegate);

    // Makes the sheet and presents it from `presenter`; returns it (nothing for `browse`).
    static BrowseFileListTabBarController* present(ViewController& presenter, BrowseGoal goal, QObject* delegate);
};

}  // namespace cobblemere
