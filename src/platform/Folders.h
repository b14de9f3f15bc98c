#pragma once

#include <filesystem>
#include <string>

namespace cobblemere {

// The application's places in the file system. Each call creates the folder when missing and
// throws std::runtime_error when it cannot.
struct Folders {
    // $XDG_DOCUMENTS_DIR/Cobblemere (default ~/Documents/Cobblemere).
    static std::filesystem::path documents();
    // $XDG_DATA_HOME/cobblemere/Cloud (default ~/.local/share/cobblemere/Cloud).
    static std::filesystem::path cloud();
    // Where cloud() is, neither created nor checked.
    static std::filesystem::path cloudLocation();
    // $XDG_CONFIG_HOME/cobblemere (default ~/.config/cobblemere).
    static std::filesystem::path config();
    // A private per-user folder, mode 0700: $XDG_RUNTIME_DIR/cobblemere, or
    // $XDG_CACHE_HOME/cobblemere/tmp when there is no runtime folder.
    static std::filesystem::path temporary();

    // Why the application cannot run: the settings or the documents folder cannot be used (it
    // names the folder and the reason). Empty when both are usable.
    static std::string problemWithRequiredFolders();
};

}  // namespace cobblemere
