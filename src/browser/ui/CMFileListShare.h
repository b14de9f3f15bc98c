#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QPoint;

namespace cobblemere {

// Sharing selected files: Copy puts the files on the clipboard, Save As copies them into a
// chosen folder. A database always travels with its "-journal", "-wal" and "-shm" files, so a
// copy never lacks data that is committed only in its write-ahead log.
struct CMFileListShare {
    // The files to hand over for the given items: each item followed by its existing companions.
    static std::vector<std::filesystem::path> filesWithCompanions(const std::vector<std::filesystem::path>& urls);
    static void copyToClipboard(const std::vector<std::filesystem::path>& urls);
    // Copies each item (with its companions) into the folder under its own name. Nothing is
    // replaced; the first failure is returned and stops the rest.
    static std::optional<std::string> saveCopies(const std::vector<std::filesystem::path>& urls,
                                                 const std::filesystem::path& folder);
    // Shows Copy and Save As at the global position.
    static void present(QWidget* parent, const QPoint& globalPosition, std::vector<std::filesystem::path> urls);
};

}  // namespace cobblemere
