#pragma once

#include <sqlite3.h>

namespace cobblemere {

// The comparison engine's own table of SQLite library calls. The engine reaches the library
// only through such a table (apart from the printf-style formatters), so a test can put a
// failing entry in place of any call and see the failure reported.
struct SQLite3LibCustom {
    int (*open_v2)(const char*, sqlite3**, int, const char*);
    int (*close)(sqlite3*);
    int (*exec)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
    int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
    int (*step)(sqlite3_stmt*);
    int (*reset)(sqlite3_stmt*);
    int (*finalize)(sqlite3_stmt*);
    const char* (*errmsg)(sqlite3*);
    int (*extended_errcode)(sqlite3*);
    int (*column_count)(sqlite3_stmt*);
    int (*column_int)(sqlite3_stmt*, int);
    sqlite3_int64 (*column_int64)(sqlite3_stmt*, int);
    const unsigned char* (*column_text)(sqlite3_stmt*, int);
    sqlite3_value* (*column_value)(sqlite3_stmt*, int);
    int (*value_type)(sqlite3_value*);
    sqlite3_int64 (*value_int64)(sqlite3_value*);
    double (*value_double)(sqlite3_value*);
    const unsigned char* (*value_text)(sqlite3_value*);
    const void* (*value_blob)(sqlite3_value*);
    int (*value_bytes)(sqlite3_value*);
    void (*result_text)(sqlite3_context*, const char*, int, void (*)(void*));
    void (*result_null)(sqlite3_context*);
    void (*result_int)(sqlite3_context*, int);
    int (*create_function)(sqlite3*, const char*, int, int, void*, void (*)(sqlite3_context*, int, sqlite3_value**),
                           void (*)(sqlite3_context*, int, sqlite3_value**), void (*)(sqlite3_context*));
    int (*table_column_metadata)(sqlite3*, const char*, const char*, const char*, const char**, const char**, int*,
                                 int*, int*);
    int (*stricmp)(const char*, const char*);
    void (*free)(void*);
};

// Forwards every entry to the linked SQLite library unchanged; the engine's default.
extern const SQLite3LibCustom SQLite3LibCustomSystem;

}  // namespace cobblemere
