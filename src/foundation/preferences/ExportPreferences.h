#pragma once

#include "foundation/preferences/CSVDelimiter.h"
#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// The options of the export pages. Their keys begin with "Preference" (no s), unlike the
// groups' keys.
struct ExportPreferences {
    // CSV page
    static inline const UserDefaultsBacked<bool> csvIncludeHeader{"PreferenceCSVIncludeHeader", true, {}, false};
    static inline const UserDefaultsBackedForEnum<CSVDelimiter> csvDelimiter{"PreferenceCSVDelimiter",
                                                                             CSVDelimiter::comma, false};
    // INSERT statement page
    static inline const UserDefaultsBacked<bool> insertStatementIncludeCreateTable{
        "PreferenceInsertStatementIncludeCreateTable", false, {}, false};
    static inline const UserDefaultsBacked<bool> insertStatementIncludeTransaction{
        "PreferenceInsertStatementIncludeTransaction", true, {}, false};
    // UPDATE statement page
    static inline const UserDefaultsBacked<bool> updateStatementIncludeTransaction{
        "PreferenceUpdateStatementIncludeTransaction", true, {}, false};
    // Database dump page
    static inline const UserDefaultsBacked<bool> dumpDatabasePreserveRowids{
        "PreferenceDumpDatabasePreserveRowids", false, {}, false};
    static inline const UserDefaultsBacked<bool> dumpDatabaseDataOnly{
        "PreferenceDumpDatabaseDataOnly", false, {}, false};
    static inline const UserDefaultsBacked<bool> dumpDatabaseIncludeSystemTables{
        "PreferenceDumpDatabaseIncludeSystemTables", true, {}, false};
};

}  // namespace cobblemere
