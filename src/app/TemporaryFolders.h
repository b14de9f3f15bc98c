#pragma once

namespace cobblemere {

// Clean-up of the application's own folders inside its private temporary folder.

// At launch: the unsaved filters of the last run ("TempFilter"). A missing folder or a failed
// removal is ignored.
void removeTemporaryFilterFolder();

// At exit: the preview files of this run ("QuickLook"), when the folder exists; a failed
// removal is ignored.
void removeQuickLookFolder();

}  // namespace cobblemere
