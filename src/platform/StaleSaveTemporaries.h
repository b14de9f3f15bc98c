#pragma once

#include <filesystem>

namespace cobblemere {

// Clears what a save cut short (a kill, a crash, a power cut) left beside a file: temporaries
// named by saveTemporaryName() whose process no longer runs. A file that was being written is
// removed; a file set aside while it was replaced takes its name back when nothing has it, and
// is removed when the new file took it. Temporaries of running processes are left alone.

// One folder entry; true when it was such a leftover and is now gone.
bool removeStaleSaveTemporary(const std::filesystem::path& file);

// Every leftover directly inside the folder; how many went.
int removeStaleSaveTemporaries(const std::filesystem::path& folder);

}  // namespace cobblemere
