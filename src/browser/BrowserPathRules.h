#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace cobblemere {

// The platform-specific rules for comparing item paths and recognising special places.
// They live in one replaceable set so that the rest of the browser never hard-codes them:
// Linux rules are installed by default; tests may install others.
struct BrowserPathRules {
    // The text under which two paths count as the same item.
    std::function<std::string(const std::filesystem::path&)> normalisedPath;
    // True when the path lies in a trash folder (the item counts as gone).
    std::function<bool(const std::filesystem::path&)> isInTrash;
    // True when the path lies in the shared application-group container (always local).
    std::function<bool(const std::filesystem::path&)> isInsideAppGroupContainer;

    // Lexically normal paths; the XDG trash ($XDG_DATA_HOME/Trash) and ".Trash"/".Trash-UID"
    // folders of mounted volumes; no application-group container.
    static BrowserPathRules linuxRules();
    // Leading "/private" dropped (a plain prefix of eight characters), "/.Trash/" anywhere,
    // "/var/mobile/Containers/Shared/AppGroup" as the container.
    static BrowserPathRules mobileRules();
};

// The installed rules. Install before the browser's stores are first used (or in tests).
std::shared_ptr<const BrowserPathRules> browserPathRules();
void setBrowserPathRules(BrowserPathRules rules);

// Shorthands through the installed rules.
std::string normalisedItemPath(const std::filesystem::path& path);
bool isInTrashFolder(const std::filesystem::path& path);

// The XDG trash folder: $XDG_DATA_HOME/Trash, default ~/.local/share/Trash.
std::filesystem::path xdgTrashDirectory();

// True when `path` is `folder` or lies below it, comparing whole path components after
// resolving symbolic links and "." / ".." (so /a/Bo never contains /a/Box/x).
bool pathIsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The same test by the paths' normalised forms alone, without looking at any file system (a share
// that does not answer holds nothing up); links are not resolved.
bool pathIsInsideFolderByName(const std::filesystem::path& path, const std::filesystem::path& folder);
// Whether the path lies in the documents folder, told by its name alone: the documents folder is
// taken as it is spelled and with its own links resolved (it is local), the path as it is given.
bool pathIsInsideDocumentsFolderByName(const std::filesystem::path& path);

}  // namespace cobblemere
