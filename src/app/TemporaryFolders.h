#pragma once

namespace cobblemere {

// Clean-up of the application's own folders inside its private temporary folder.

// At launch: the unsaved filters of the last run ("TempFilter"). A missing folder or a failed
// removal is ignored.
void removeTemporaryFilterFolder();

// At launch: what saves cut short (a kill, a crash) left in the folders the application writes
// itself, the settings folder and its private temporary folder (exports and dumps); folders the
// user browses are cleared as they are listed. Leftovers of running processes stay.
void removeLeftoverSaveTemporaries();

// At exit: the preview files of this run ("QuickLook"), when the folder exists; a failed
// removal is ignored.
void removeQuickLookFolder();

}  // namespace cobblemere
