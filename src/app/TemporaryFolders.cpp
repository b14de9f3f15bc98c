/*
 * Deletes what runs of the application leave in their own folders, at launch and at exit. The
 * launch clean-up of save temporaries first sorts folders into a private and a shared set of
 * canonical paths, then sweeps each set under its own rule. The overload without arguments looks
 * up the real folders and forwards to the one that takes them.
 */
#include "app/TemporaryFolders.h"

#include <exception>
#include <set>
#include <system_error>

#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Folders.h"
#include "platform/StaleSaveTemporaries.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// The folder itself where it leads, and every folder its linked files lead to: a save writes
// beside a link's final target.
void addLinkedPlaces(const fs::path& folder, std::set<fs::path>& places) {
    std::error_code error;
    const auto resolved = fs::canonical(folder, error);
    if (error) return;
    places.insert(resolved);
    fs::directory_iterator entries(resolved, error);
    // An error while stepping ends the listing, but the places found so far stay in the set.
    for (auto it = fs::begin(entries); !error && it != fs::end(entries); it.increment(error)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored)) continue;
        int loop = 0;
        const auto target = finalLinkTarget(it->path(), loop);
        if (loop) continue;
        // If a settings folder holds a link to /b/sync/prefs, this adds /b/sync.
        const auto parent = fs::canonical(target.parent_path(), ignored);
        if (!ignored) places.insert(parent);
    }
}

}  // namespace

void removeTemporaryFilterFolder() {
    std::error_code ignored;
    removeItemIfExists(CobblemereConstants::tempFilterDirectoryURL(), ignored);
}

void removeLeftoverSaveTemporaries(const fs::path& settingsFolder, const fs::path& temporaryFolder,
                                   const fs::path& cloudFolder) {
    std::set<fs::path> privateFolders;
    std::error_code error;
    for (const auto& folder : {settingsFolder, temporaryFolder}) {
        // An empty or missing folder fails to resolve and is left out.
        const auto resolved = fs::canonical(folder, error);
        if (!error) privateFolders.insert(resolved);
    }
    std::set<fs::path> shared;
    if (!settingsFolder.empty()) addLinkedPlaces(settingsFolder, shared);
    if (!cloudFolder.empty()) addLinkedPlaces(cloudFolder, shared);
    // addLinkedPlaces also adds the folder it is given, so the settings folder is in both sets
    // here. Canonical paths on both sides make this match exact.
    for (const auto& folder : privateFolders) shared.erase(folder);
    // The cloud folder is synced with other machines even where it lies among private ones.
    if (!cloudFolder.empty()) {
        const auto cloud = fs::canonical(cloudFolder, error);
        if (!error) {
            privateFolders.erase(cloud);
            shared.insert(cloud);
        }
    }
    for (const auto& folder : privateFolders) removeStaleSaveTemporaries(folder, LeftoverPlace::privateFolder);
    for (const auto& folder : shared) removeStaleSaveTemporaries(folder, LeftoverPlace::sharedFolder);
}

void removeLeftoverSaveTemporaries() {
    fs::path settings;
    try {
        settings = Folders::config();
    } catch (const std::exception&) {
        // No settings folder: nothing was saved there.
    }
    // When the settings lookup threw, `settings` is still empty, and the overload skips an empty
    // folder.
    removeLeftoverSaveTemporaries(settings, CobblemereConstants::temporaryDirectoryURL(), Folders::cloudLocation());
}

void removeQuickLookFolder() {
    std::error_code ignored;
    removeItemIfExists(CobblemereConstants::quickLookDirectoryURL(), ignored);
}

}  // namespace cobblemere
