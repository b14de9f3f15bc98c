/*
 * Fills the library table with SQLite's own functions and the two functions that register the
 * added SQL functions.
 */
#include "database/SQLite3Lib.h"

#include "database/SQLiteFunctions.h"

namespace cobblemere {

// Entries are matched to the fields of SQLite3Lib by position, so both lists must keep the same
// order. Swapping two with equal signatures, such as sqlite3_close_v2 and sqlite3_changes, would
// still compile and call the wrong function.
const SQLite3Lib SQLite3LibSystem = {
    sqlite3_close_v2,
    sqlite3_changes,
    sqlite3_busy_timeout,
    sqlite3_open_v2,
    sqlite3_errmsg,
    sqlite3_prepare_v2,
    sqlite3_sql,
    sqlite3_stmt_readonly,
    sqlite3_column_count,
    sqlite3_column_name,
    sqlite3_step,
    sqlite3_column_blob,
    sqlite3_column_text,
    sqlite3_column_double,
    sqlite3_column_bytes,
    sqlite3_column_type,
    sqlite3_finalize,
    sqlite3_value_text,
    sqlite3_result_error,
    sqlite3_result_int,
    sqlite3_result_null,
    sqlite3_result_text,
    sqlite3_table_column_metadata,
    registerRegexpFunction,
    registerGetVirtualTableModuleFunction,
    sqlite3_total_changes64,
    sqlite3_get_auxdata,
    sqlite3_set_auxdata,
    sqlite3_context_db_handle,
    sqlite3_column_int64,
};

}  // namespace cobblemere
