#pragma once

#include <QByteArray>
#include <QPoint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace cobblemere {

// What a screen shares: text, or bytes with a MIME type; the name a saved copy gets.
struct ShareItem {
    std::optional<std::string> text;
    QByteArray data;
    std::string mimeType = "application/octet-stream";
    std::string suggestedFileName;
};

// Offers Copy and Save As for an item. Nothing is handed to outside applications.
struct ShareSheet {
    // Shows the choices as a menu at the global position. The completion receives an error
    // text when saving failed, or nothing.
    static void present(QWidget* parent, const QPoint& globalPosition, ShareItem item,
                        std::function<void(std::optional<std::string> error)> completion = {});
    // The menu present() shows, for callers that embed it.
    static QMenu* makeMenu(QWidget* parent, ShareItem item,
                           std::function<void(std::optional<std::string> error)> completion = {});

    static void copy(const ShareItem& item);
    // Writes the item through AtomicFileWriter: a hidden temporary beside the target takes its
    // name when whole, so the target is either the old file or the whole new one, and the folder
    // is flushed. False with the reason in error.
    static bool saveAs(const ShareItem& item, const std::filesystem::path& path, std::string& error);
};

}  // namespace cobblemere
