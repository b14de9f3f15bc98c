#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

// A bookmarked folder as the automation commands name it: identifier = its path, display
// string = its last path component.
struct IntentFolder {
    std::string identifier;
    std::string displayString;
    std::filesystem::path url;
};

// Enumeration values as the commands receive them; 0 means that nothing was chosen.
enum class IntentExportType : std::int64_t { unknown = 0, csv = 1, json = 2, markdown = 3 };
enum class IntentCSVDelimiter : std::int64_t { unknown = 0, tab = 1, comma = 2, semicolon = 3 };
enum class IntentCSVImportSource : std::int64_t { unknown = 0, csvText = 1, csvFile = 2, csvFileInExternalFolder = 3 };
enum class ImportToTableOption : std::int64_t { unknown = 0, inputTableName = 1, chosenTableName = 2 };

// "csv", "json", "md", or the empty text for no format.
std::string fileExtension(IntentExportType type);

// Parameters shared by both commands: the bookmarked folder and the database file in it.
struct DatabaseSelectingIntent {
    std::optional<IntentFolder> externalFolder;
    std::optional<std::string> database;
};

struct RunQueryIntent : DatabaseSelectingIntent {
    std::optional<std::string> query;
    IntentExportType exportType = IntentExportType::unknown;
    std::optional<bool> includeHeader;  // absent counts as yes
    IntentCSVDelimiter delimiter = IntentCSVDelimiter::unknown;
    std::optional<IntentFolder> saveToFolder;
    std::optional<std::string> saveToFileNamePrefix;  // absent counts as empty
    std::optional<bool> runInApp;
};

struct ImportCSVIntent : DatabaseSelectingIntent {
    IntentCSVImportSource importSource = IntentCSVImportSource::unknown;
    std::optional<std::filesystem::path> csvFile;   // source 2
    std::optional<std::string> csvText;             // source 1
    std::optional<IntentFolder> csvExternalFolder;  // source 3
    std::optional<std::string> csvFileInExternalFolder;
    std::optional<bool> transpose;
    std::optional<bool> firstLineIsHeader;
    std::optional<std::int64_t> columnCount;  // 0 or less: none given
    IntentCSVDelimiter delimiter = IntentCSVDelimiter::unknown;
    ImportToTableOption importTableOption = ImportToTableOption::unknown;
    std::optional<std::string> inputTableName;
    std::optional<std::string> chosenTableName;
    std::optional<bool> truncateTableBeforeImport;
    std::optional<bool> runInApp;
};

// Response codes: 2 continue in the application, 4 success; 100 and up the commands' own
// failures.
struct RunQueryIntentResponseCode {
    static constexpr std::int64_t continueInApp = 2;
    static constexpr std::int64_t success = 4;
    static constexpr std::int64_t queryIsEmpty = 100;
    static constexpr std::int64_t noDatabase = 101;
    static constexpr std::int64_t saveFailed = 102;
    static constexpr std::int64_t runFailed = 103;
};

struct ImportCSVIntentResponseCode {
    static constexpr std::int64_t continueInApp = 2;
    static constexpr std::int64_t success = 4;
    static constexpr std::int64_t noDatabase = 100;
    static constexpr std::int64_t noCSVData = 101;
    static constexpr std::int64_t importFailed = 102;
};

inline constexpr const char* runQueryIntentActivityType = "com.lumenfold.Cobblemere.runQueryIntent";
inline constexpr const char* importCSVIntentActivityType = "com.lumenfold.Cobblemere.importCSVIntent";

struct RunQueryIntentResponse {
    std::int64_t code = 0;
    std::optional<std::string> userActivityType;
    std::vector<std::string> queryResults;
    std::optional<std::string> errorMessage;

    explicit RunQueryIntentResponse(std::int64_t code, std::optional<std::string> userActivityType = std::nullopt)
        : code(code), userActivityType(std::move(userActivityType)) {}
};

struct ImportCSVIntentResponse {
    std::int64_t code = 0;
    std::optional<std::string> userActivityType;
    std::optional<std::string> importResult;
    std::optional<std::string> errorMessage;
    std::optional<std::string> warning;  // of a successful import that dropped fields

    explicit ImportCSVIntentResponse(std::int64_t code, std::optional<std::string> userActivityType = std::nullopt)
        : code(code), userActivityType(std::move(userActivityType)) {}
};

// Exit status of the command line for a response code: 0 for success, a distinct non-zero
// status for every failure (documented in `--help` and the README).
int runQueryExitStatus(std::int64_t code);
int importCSVExitStatus(std::int64_t code);

}  // namespace cobblemere
