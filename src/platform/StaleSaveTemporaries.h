#pragma once

#include <filesystem>
#include <string_view>

namespace cobblemere {

// Clears what a save cut short (a kill, a crash, a power cut) left beside a file: temporaries
// named by saveTemporaryName(). Only a start clears them, never a folder listing, and only
// where no other save can still be writing them:
// - in the program's own private folders (its settings and temporary folders), the files of
//   processes that have ended on this machine;
// - anywhere else (a synced folder, beside a linked settings file's target, which another
//   machine or a sandboxed window may be writing), the files older than saveTemporaryLifetime.
// A file set aside while it was replaced (".…cm-old-…") is never removed: that is left to the
// save that made it. When its name is free, it takes its name back.

// Who may be writing in a folder besides this process.
enum class LeftoverPlace {
    privateFolder,  // only this user's processes on this machine
    sharedFolder,   // other machines and namespaces may, too
};

// The records a set of files saved together keeps beside them while it places them
// (".cm-result-set.cm-tmp-<pid>-<n>", once complete ".cm-result-set-done.cm-tmp-…"): they are
// cleared by the set's own recovery, never as leftovers.
inline constexpr std::string_view saveSetRecordName = "cm-result-set";
inline constexpr std::string_view completedSaveSetRecordName = "cm-result-set-done";

// One folder entry; true when it was such a leftover and is now gone or back under its name.
bool removeStaleSaveTemporary(const std::filesystem::path& file, LeftoverPlace place);

// Every leftover directly inside the folder; how many went or came back.
int removeStaleSaveTemporaries(const std::filesystem::path& folder, LeftoverPlace place);

}  // namespace cobblemere
