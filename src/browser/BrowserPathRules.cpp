/*
 * Answers whether a path lies in the trash, in the shared container or below a folder. The
 * platform-dependent answers come from a set of functions held in one slot behind a mutex; the
 * shorthands fetch it on each call, so a replacement takes effect from the next call on. Folder
 * tests first bring both paths to a comparable form, by resolving them on disk or by name alone,
 * and then compare them component by component.
 */
#include "browser/BrowserPathRules.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "foundation/CobblemereConstants.h"

namespace cobblemere {

namespace {

std::string lexicalKey(const std::filesystem::path& path) {
    // Normalising keeps a trailing slash, so /a/b/ and /a/b would differ without the loop; the
    // size check keeps the root from becoming empty.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool componentsStartWith(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // trailing separator of the folder
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

std::filesystem::path canonicalOrLexical(const std::filesystem::path& path) {
    std::error_code error;
    // Made absolute first because weakly_canonical can leave a relative path relative when none of
    // it exists. Parts that do not exist are kept by name, so a deleted item can still be
    // compared.
    auto absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) return absolute.lexically_normal();
    return canonical.lexically_normal();
}

// Never destroyed: list reloads on worker threads may still ask for the rules while the
// process exits.
std::mutex& rulesMutex = *new std::mutex;
// Callers hold rulesMutex, since the pointer is both read and replaced through this reference.
std::shared_ptr<const BrowserPathRules>& rulesSlot() {
    static auto* rules = new std::shared_ptr<const BrowserPathRules>(
        std::make_shared<const BrowserPathRules>(BrowserPathRules::linuxRules()));
    return *rules;
}

}  // namespace

std::filesystem::path xdgTrashDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') return std::filesystem::path(dataHome) / "Trash";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".local" / "share" / "Trash";
}

BrowserPathRules BrowserPathRules::linuxRules() {
    BrowserPathRules rules;
    rules.normalisedPath = [](const std::filesystem::path& path) { return lexicalKey(path); };
    rules.isInTrash = [](const std::filesystem::path& path) {
        auto normal = path.lexically_normal();
        const std::string volumeTrash = ".Trash-" + std::to_string(::getuid());
        // Whole components are compared, so a folder named .Trash-old does not count.
        for (const auto& component : normal) {
            if (component == ".Trash" || component == volumeTrash) return true;
        }
        return componentsStartWith(normal, xdgTrashDirectory().lexically_normal());
    };
    rules.isInsideAppGroupContainer = [](const std::filesystem::path&) { return false; };
    return rules;
}

BrowserPathRules BrowserPathRules::mobileRules() {
    BrowserPathRules rules;
    auto dropPrivate = [](const std::filesystem::path& path) {
        std::string text = path.string();
        if (text.compare(0, 8, "/private") == 0) text.erase(0, 8);
        return text;
    };
    rules.normalisedPath = dropPrivate;
    rules.isInTrash = [](const std::filesystem::path& path) {
        // The closing slash means that items below the folder match, but a path ending in /.Trash
        // does not.
        return path.string().find("/.Trash/") != std::string::npos;
    };
    rules.isInsideAppGroupContainer = [dropPrivate](const std::filesystem::path& path) {
        return dropPrivate(path).compare(0, 38, "/var/mobile/Containers/Shared/AppGroup") == 0;
    };
    return rules;
}

std::shared_ptr<const BrowserPathRules> browserPathRules() {
    // The returned copy of the pointer keeps its set alive while a rule runs outside the lock,
    // even when another thread installs a new set meanwhile.
    std::lock_guard lock(rulesMutex);
    return rulesSlot();
}

void setBrowserPathRules(BrowserPathRules rules) {
    auto installed = std::make_shared<const BrowserPathRules>(std::move(rules));
    std::lock_guard lock(rulesMutex);
    rulesSlot() = std::move(installed);
}

std::string normalisedItemPath(const std::filesystem::path& path) { return browserPathRules()->normalisedPath(path); }

bool isInTrashFolder(const std::filesystem::path& path) { return browserPathRules()->isInTrash(path); }

bool pathIsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // An empty folder has no components to compare and would otherwise match every path.
    if (path.empty() || folder.empty()) return false;
    return componentsStartWith(canonicalOrLexical(path), canonicalOrLexical(folder));
}

bool pathIsInsideFolderByName(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (path.empty() || folder.empty()) return false;
    return componentsStartWith(normalisedItemPath(path), normalisedItemPath(folder));
}

bool pathIsInsideDocumentsFolderByName(const std::filesystem::path& path) {
    const auto& documents = CobblemereConstants::documentsDirectoryURL();
    // With documents spelled /h/Docs and linking to /data/Docs, the path /data/Docs/x passes the
    // second test alone.
    return pathIsInsideFolderByName(path, documents) || pathIsInsideFolderByName(path, canonicalOrLexical(documents));
}

}  // namespace cobblemere
