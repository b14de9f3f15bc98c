/*
 * Fills the table of SQLite calls that a comparison uses by default, each entry pointing straight
 * at the linked library's function.
 */
#include "workspace/SQLite3LibCustom.h"

namespace cobblemere {

// The initialisers go by position, so they must keep the order in which the struct declares its
// members.
const SQLite3LibCustom SQLite3LibCustomSystem = {
    sqlite3_open_v2,
    sqlite3_close,
    sqlite3_exec,
    sqlite3_prepare_v2,
    sqlite3_step,
    sqlite3_reset,
    sqlite3_finalize,
    sqlite3_errmsg,
    sqlite3_extended_errcode,
    sqlite3_column_count,
    sqlite3_column_int,
    sqlite3_column_int64,
    sqlite3_column_text,
    sqlite3_column_value,
    sqlite3_value_type,
    sqlite3_value_int64,
    sqlite3_value_double,
    sqlite3_value_text,
    sqlite3_value_blob,
    sqlite3_value_bytes,
    sqlite3_result_text,
    sqlite3_result_null,
    sqlite3_result_int,
    sqlite3_create_function,
    sqlite3_table_column_metadata,
    sqlite3_stricmp,
    sqlite3_free,
};

}  // namespace cobblemere
