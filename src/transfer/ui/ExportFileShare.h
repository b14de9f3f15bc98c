#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/ShareSheet.h"

namespace cobblemere {

// How a shared export file ended: saving failed, or the file could not be removed afterwards.
struct ExportShareOutcome {
    std::optional<std::string> saveError;
    std::optional<std::string> removeError;
};

// Offers a written export file through the share sheet (Copy, Save As) anchored at the widget,
// and removes the file once the sheet has closed, however it closed; then `done` runs once on
// the UI thread. A file that cannot be read is removed at once and reported as a save error.
void shareExportFile(QWidget* anchor, const std::filesystem::path& url, const std::string& mimeType,
                     std::function<void(ExportShareOutcome)> done);

// The share step, replaceable by tests: shows the choices for the item at the anchor and calls
// the completion once when the sheet has closed, with an error text when saving failed.
using ExportSharePresenter =
    std::function<void(QWidget* anchor, ShareItem item, std::function<void(std::optional<std::string>)> completion)>;
// An empty presenter puts back the share menu.
void setExportSharePresenter(ExportSharePresenter presenter);

}  // namespace cobblemere
