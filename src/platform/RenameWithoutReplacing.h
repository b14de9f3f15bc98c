#pragma once

#include <filesystem>

namespace cobblemere {

// Gives `from` the name `to` only when nothing has that name yet (EEXIST otherwise), in one
// step where the file system offers renameat2(RENAME_NOREPLACE). Where it refuses the flag
// (NFS, 9p, sshfs and other FUSE file systems), a hard link takes the name instead (it fails
// on an existing name just the same) and the old name goes after it; where hard links are
// missing too (a folder, exFAT), a plain rename follows a last look that the name is free.
// 0 on success, -1 with errno set on failure; the calls go through fileSystemCalls().
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether an error number says a file system does not offer a call or one of its flags.
bool fileSystemRefusesCall(int code);

}  // namespace cobblemere
