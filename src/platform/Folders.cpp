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

fs::path ensure(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw std::runtime_error("cannot create folder " + folder.string() + ": " + ec.message());
    return folder;
}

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

fs::path Folders::documents() { return ensure(xdg("XDG_DOCUMENTS_DIR", home() / "Documents") / "Cobblemere"); }

fs::path Folders::cloud() { return ensure(xdg("XDG_DATA_HOME", home() / ".local/share") / "cobblemere" / "Cloud"); }

fs::path Folders::config() { return ensure(xdg("XDG_CONFIG_HOME", home() / ".config") / "cobblemere"); }

fs::path Folders::temporary() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && fs::is_directory(runtime)) return ensurePrivate(fs::path(runtime) / "cobblemere");
    return ensurePrivate(xdg("XDG_CACHE_HOME", home() / ".cache") / "cobblemere" / "tmp");
}

}  // namespace cobblemere
