/*
 * Turns a name typed for a new or renamed item into a path directly inside a folder, or into the
 * problem that refuses it. Both entry points complete a file's extension where needed and check
 * the text as typed, then childTarget checks the completed name before building the path.
 */
#include "browser/FileItemNaming.h"

#include <algorithm>

#include "browser/FileNameRules.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

FileItemNaming::Target childTarget(const fs::path& folder, std::string_view name) {
    FileItemNaming::Target target;
    if (auto problem = FileNameRules::problemWithName(name)) {
        target.problem = std::move(problem);
        return target;
    }
    target.url = FileNameRules::childURL(folder, name);
    return target;
}

}  // namespace

std::string FileItemNaming::extensionOf(const fs::path& name) {
    const std::string extension = name.filename().extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

FileItemNaming::Target FileItemNaming::newItemURL(const fs::path& folder, std::string_view typed,
                                                  const std::vector<std::string>& allowed, bool isFolder) {
    std::string name(typed);
    // The emptiness test guards front(); with nothing allowed, the name stays as typed.
    if (!isFolder && !allowed.empty() && !contains(allowed, extensionOf(name))) name += "." + allowed.front();
    // The check runs on the name as typed too: "." + ".db" must not pass as ".db" would.
    if (auto problem = FileNameRules::problemWithName(typed)) return Target{std::nullopt, std::move(problem)};
    return childTarget(folder, name);
}

FileItemNaming::Target FileItemNaming::renameURL(const fs::path& item, std::string_view typed,
                                                 const std::vector<std::string>& allowed, bool isFolder) {
    // A target with neither URL nor problem tells the caller there is nothing to do.
    if (typed.empty() || typed == item.filename().string()) return {};
    if (auto problem = FileNameRules::problemWithName(typed)) return Target{std::nullopt, std::move(problem)};
    std::string name(typed);
    if (!isFolder && !contains(allowed, extensionOf(name))) {
        const std::string own = extensionOf(item);
        if (!own.empty()) name += "." + own;
    }
    // Compared again because the appended extension can restore the current name: "a.db" renamed
    // to "a" becomes "a.db" when only "db" is allowed.
    if (name == item.filename().string()) return {};
    return childTarget(item.parent_path(), name);
}

}  // namespace cobblemere
