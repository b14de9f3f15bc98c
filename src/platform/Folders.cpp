#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

fs::path home() {
    const char* value = std::getenv("HOME");
    if (!value || !*value) throw std::runtime_error("HOME is not set");
    return value;
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdg(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    if (value && *value == '/') return value;
    return fallback;
}

// Why the place cannot serve as a folder: a link to nothing (an unmounted drive), a file, or
// whatever stopped its creation.
std::string whyNotAFolder(const fs::path& folder, const std::error_code& creation) {
    std::error_code ec;
    for (fs::path place = folder; !place.empty() && place != place.root_path(); place = place.parent_path()) {
        const auto own = fs::symlink_status(place, ec);
        if (fs::is_symlink(own) && !fs::exists(fs::status(place, ec)))
            return place.string() + " is a link to " + fs::read_symlink(place, ec).string() + ", which does not exist";
        if (fs::exists(own) && !fs::is_directory(fs::status(place, ec))) return place.string() + " is not a folder";
    }
    return creation ? creation.message() : "it is not a folder";
}

// Makes the folder and its missing parents with the given mode (narrowed by the umask).
void createFolders(const fs::path& folder, mode_t mode, std::error_code& error) {
    error.clear();
    if (folder.empty() || fs::is_directory(folder, error)) return;
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createFolders(folder.parent_path(), mode, error);
        if (error) return;
    }
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) error = std::error_code(errno, std::generic_category());
}

// The folder, made when missing; `mode` for the folders made.
fs::path ensure(const fs::path& folder, mode_t mode = 0777) {
    std::error_code ec;
    createFolders(folder, mode, ec);
    if (ec || !fs::is_directory(folder))
        throw std::runtime_error("cannot use the folder " + folder.string() + ": " + whyNotAFolder(folder, ec));
    return folder;
}

fs::path documentsPlace() { return xdg("XDG_DOCUMENTS_DIR", home() / "Documents") / "Cobblemere"; }
fs::path cloudPlace() { return xdg("XDG_DATA_HOME", home() / ".local/share") / "cobblemere" / "Cloud"; }
fs::path configPlace() { return xdg("XDG_CONFIG_HOME", home() / ".config") / "cobblemere"; }

// Creates the folder with mode 0700 and makes sure it is a real folder of ours that nobody else
// can enter, so temporary files never land in a place another user controls.
fs::path ensurePrivate(const fs::path& folder) {
    ensure(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create folder " + folder.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("temporary folder " + folder.string() + " is not a private folder");
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + folder.string() + " private: " + std::strerror(errno));
    return folder;
}

}  // namespace

fs::path Folders::documents() { return ensure(documentsPlace()); }

fs::path Folders::cloud() { return ensure(cloudPlace(), 0700); }

fs::path Folders::cloudLocation() { return cloudPlace(); }

fs::path Folders::config() { return ensure(configPlace(), 0700); }

void Folders::createPrivate(const fs::path& folder, std::error_code& error) { createFolders(folder, 0700, error); }

std::string Folders::problemWithRequiredFolders() {
    try {
        config();
        documents();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

fs::path Folders::temporary() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && fs::is_directory(runtime)) return ensurePrivate(fs::path(runtime) / "cobblemere");
    return ensurePrivate(xdg("XDG_CACHE_HOME", home() / ".cache") / "cobblemere" / "tmp");
}

}  // namespace cobblemere
