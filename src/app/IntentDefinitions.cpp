/*
 * Maps an export type to a file extension and a response code to a process exit status, with a
 * fallback for values outside the listed cases.
 */
#include "app/IntentDefinitions.h"

namespace cobblemere {

std::string fileExtension(IntentExportType type) {
    switch (type) {
    case IntentExportType::csv:
        return "csv";
    case IntentExportType::json:
        return "json";
    case IntentExportType::markdown:
        return "md";
    case IntentExportType::unknown:
        break;
    }
    // Also reached by a number cast to the type that matches no enumerator.
    return "";
}

// Each command needs its own mapping because the response codes overlap: 100 is queryIsEmpty here
// and gives 10, while importCSVExitStatus takes 100 as noDatabase and gives 20.
int runQueryExitStatus(std::int64_t code) {
    switch (code) {
    case RunQueryIntentResponseCode::success:
        return 0;
    case RunQueryIntentResponseCode::queryIsEmpty:
        return 10;
    case RunQueryIntentResponseCode::noDatabase:
        return 11;
    case RunQueryIntentResponseCode::saveFailed:
        return 12;
    case RunQueryIntentResponseCode::runFailed:
        return 13;
    default:
        return 1;  // includes "continue in the application": nothing ran here
    }
}

int importCSVExitStatus(std::int64_t code) {
    switch (code) {
    case ImportCSVIntentResponseCode::success:
        return 0;
    case ImportCSVIntentResponseCode::noDatabase:
        return 20;
    case ImportCSVIntentResponseCode::noCSVData:
        return 21;
    case ImportCSVIntentResponseCode::importFailed:
        return 22;
    default:
        return 1;
    }
}

}  // namespace cobblemere
