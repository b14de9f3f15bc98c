#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/ViewControllerSeams.h"

namespace cobblemere {

class CMDatabaseProtocol;
class CMLocalDatabaseTable;
class ExportDataProtocol;
class ViewController;

// How a data screen opens one cell's value in the text editor or the hex editor.
struct CellTextEditorRequest {
    std::string presetText;
    bool readOnly = true;
    // The new text, or nothing for Set NULL.
    std::function<void(std::optional<std::string>)> save;
};
struct CellHexEditorRequest {
    std::vector<std::uint8_t> presetData;
    bool readOnly = true;
    // The new bytes, or nothing for Set NULL.
    std::function<void(std::optional<std::vector<std::uint8_t>>)> save;
};

// Called after a screen changed the database's tables, so that the sidebar lists them again.
using SchemaDidChange = std::function<void()>;

// The hand-off points through which a screen opens a screen of another module. A module's screens
// never link the screens they open: the application fills every route in one block at launch
// (AppDelegate::didFinishLaunching). An unset route means the screen is not in this build; the
// control that would use it is disabled or says "This tool is not available in this build."
struct AppRoutes {
    // Data screens, results pane and grid previews: one cell's value.
    std::function<void(ViewController& from, CellTextEditorRequest request)> cellTextEditor;
    std::function<void(ViewController& from, CellHexEditorRequest request)> cellHexEditor;
    // The export sheet of a data screen or of a result.
    std::function<void(ViewController& from, ExportDataProtocol& source)> dataExportSheet;
    // The filter editor on a filter file.
    std::function<void(ViewController& host, FilterEditorRequest request)> filterEditor;

    // The database window's tools and the schema designer.
    std::function<ViewController*(const std::filesystem::path& databaseURL, SchemaDidChange schemaDidChange)>
        importCSVScreen;
    std::function<ViewController*(const std::filesystem::path& databaseURL)> databaseDiffScreen;
    std::function<ViewController*(std::shared_ptr<CMDatabaseProtocol> database)> statisticsScreen;
    // A table of the database, or one not yet created (New Table).
    std::function<ViewController*(std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange schemaDidChange)>
        alterTableScreen;

    // The document browser's Settings button and the root list's Connect row.
    std::function<ViewController*()> settingsScreen;
    std::function<ViewController*()> connectScreen;
};

// The one table, used on the UI thread only.
AppRoutes& appRoutes();

// The text of the alert an unset route shows.
std::string localizedToolNotAvailable();

}  // namespace cobblemere
