#pragma once

#include <filesystem>

namespace cobblemere {

// Clean-up of the application's own folders inside its private temporary folder.

// At launch: the unsaved filters of the last run ("TempFilter"). A missing folder or a failed
// removal is ignored.
void removeTemporaryFilterFolder();

// At launch: what saves cut short (a kill, a crash) left where the application saves by itself.
// In its private folders (the settings folder and its private temporary folder: exports and
// dumps) the temporaries of ended processes go; in the folders others may share, the cloud
// folder and wherever a linked settings or cloud file leads, only those older than a day.
// Files set aside by a save take their names back when those are free, and are never removed.
// Folders the user browses are never changed by a listing.
void removeLeftoverSaveTemporaries();

// The same, with the places given (tests use folders of their own).
void removeLeftoverSaveTemporaries(const std::filesystem::path& settingsFolder,
                                   const std::filesystem::path& temporaryFolder,
                                   const std::filesystem::path& cloudFolder);

// At exit: the preview files of this run ("QuickLook"), when the folder exists; a failed
// removal is ignored.
void removeQuickLookFolder();

}  // namespace cobblemere
