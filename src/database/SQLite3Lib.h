#pragma once

#include <sqlite3.h>

namespace cobblemere {

// The table of SQLite library entry points. The connection layer and the SQL functions it adds
// reach the library only through such a table, so tests can put a failing entry in its place.
// Each entry has the signature of the library function it stands for.
struct SQLite3Lib {
    int (*close_v2)(sqlite3*);
    int (*changes)(sqlite3*);
    int (*busy_timeout)(sqlite3*, int);
    int (*open_v2)(const char*, sqlite3**, int, const char*);
    const char* (*errmsg)(sqlite3*);
    int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
    const char* (*sql)(sqlite3_stmt*);
    int (*stmt_readonly)(sqlite3_stmt*);
    int (*column_count)(sqlite3_stmt*);
    const char* (*column_name)(sqlite3_stmt*, int);
    int (*step)(sqlite3_stmt*);
    const void* (*column_blob)(sqlite3_stmt*, int);
    const unsigned char* (*column_text)(sqlite3_stmt*, int);
    double (*column_double)(sqlite3_stmt*, int);
    int (*column_bytes)(sqlite3_stmt*, int);
    int (*column_type)(sqlite3_stmt*, int);
    int (*finalize)(sqlite3_stmt*);
    const unsigned char* (*value_text)(sqlite3_value*);
    void (*result_error)(sqlite3_context*, const char*, int);
    void (*result_int)(sqlite3_context*, int);
    void (*result_null)(sqlite3_context*);
    void (*result_text)(sqlite3_context*, const char*, int, void (*)(void*));
    int (*table_column_metadata)(sqlite3*, const char*, const char*, const char*, const char**, const char**, int*,
                                 int*, int*);
    // The system's own: register the SQL functions `regexp` and `getVirtualTableModule` on a
    // connection; each returns the result code of sqlite3_create_function.
    int (*registerRegexpFunction)(sqlite3*);
    int (*registerGetVirtualTableModuleFunction)(sqlite3*);
    // Entries beyond the basic table: totals for the affected-rows count of one statement, and
    // the per-statement cache of compiled patterns used by `regexp`.
    sqlite3_int64 (*total_changes64)(sqlite3*);
    void* (*get_auxdata)(sqlite3_context*, int);
    void (*set_auxdata)(sqlite3_context*, int, void*, void (*)(void*));
    sqlite3* (*context_db_handle)(sqlite3_context*);
    // Integer cells are read as numbers.
    sqlite3_int64 (*column_int64)(sqlite3_stmt*, int);
};

// The one table: forwards to the linked SQLite library unchanged. The default everywhere.
extern const SQLite3Lib SQLite3LibSystem;

}  // namespace cobblemere
