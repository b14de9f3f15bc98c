#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace cobblemere {

// The application's places in the file system. Each call creates the folder when missing and
// throws std::runtime_error when it cannot.
struct Folders {
    // $XDG_DOCUMENTS_DIR/Cobblemere (default ~/Documents/Cobblemere).
    static std::filesystem::path documents();
    // $XDG_DATA_HOME/cobblemere/Cloud (default ~/.local/share/cobblemere/Cloud), made private
    // (0700) when missing.
    static std::filesystem::path cloud();
    // Where cloud() is, neither created nor checked.
    static std::filesystem::path cloudLocation();
    // $XDG_CONFIG_HOME/cobblemere (default ~/.config/cobblemere), made private (0700) when missing.
    static std::filesystem::path config();
    // A private per-user folder, mode 0700: $XDG_RUNTIME_DIR/cobblemere, or
    // $XDG_CACHE_HOME/cobblemere/tmp when there is no runtime folder.
    static std::filesystem::path temporary();

    // Creates the folder and its missing parents readable by their owner only (0700), as the
    // settings folders are made; folders already there are left as they are.
    static void createPrivate(const std::filesystem::path& folder, std::error_code& error);

    // Why the application cannot run: the settings or the documents folder cannot be used (it
    // names the folder and the reason). Empty when both are usable.
    static std::string problemWithRequiredFolders();
};

}  // namespace cobblemere
