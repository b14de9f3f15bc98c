/*
 * Lets SQL read CSV text, from a file or from a string argument, as a read-only SQLite virtual
 * table. csvConnect parses the arguments, works out the columns and records where the data starts;
 * a scan then goes through csvOpen, csvFilter, and csvNext with csvColumn until csvEof is true.
 * Each cursor has its own CSVFieldReader, so scans of one table keep separate positions. The same
 * callbacks serve two modules: a non-null CSVDroppedFields pointer as client data selects the
 * import flavour, which ends records at a lone CR, skips empty lines and counts overlong records.
 */
#include "transfer/CSVVirtualTable.h"

#include "database/SQLiteDatabase.h"
#include "transfer/CSVFieldReader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace cobblemere {

namespace {

// One connected table. `base` must stay the first member, because the callbacks cast between
// sqlite3_vtab* and this type.
struct CSVVirtualTable {
    sqlite3_vtab base;
    // Exactly one of fileName and data is set. The table owns both, and they are released with
    // sqlite3_free.
    char* fileName;
    char* data;
    // Offset of the first data record: 0 without a header, else just past the header record.
    sqlite3_int64 dataStart;
    int columnCount;
    int separator;
    CSVDroppedFields* dropped;  // the import flavour only
};

// One scan. `base` comes first for the same cast as in the table, and the three arrays lie in the
// same allocation, right behind the struct.
struct CSVVirtualTableCursor {
    sqlite3_vtab_cursor base;
    CSVFieldReader reader;
    char** columnValues;  // columnCount buffers, or nullptr = NULL
    int* columnCapacities;
    int* columnLengths;
    // Counts the records of the current scan from 1.
    sqlite3_int64 rowId;  // negative: at the end
};

// SQLite releases these messages with sqlite3_free, so the text has to come from its allocator.
// Freeing the old message first keeps a second error from leaking it.
void setErrorMessage(char** target, const char* text) {
    sqlite3_free(*target);
    *target = sqlite3_mprintf("%s", text);
}

// "keyword = value" after optional white space; the value (past optional white space), or
// nullptr when the argument does not start that way.
const char* keywordValue(const char* argument, const char* keyword) {
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    // A prefix match is enough here because the next character past white space must be '='.
    // "filename = 'a.csv'" yields "'a.csv'" with its quotes, while "filenames=x" yields nullptr.
    // The result points into `argument`.
    const std::size_t n = std::strlen(keyword);
    if (std::strncmp(argument, keyword, n) != 0) return nullptr;
    argument += n;
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    if (*argument != '=') return nullptr;
    ++argument;
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    return argument;
}

// Drops matching outer quotes and undoubles the quote character inside.
void dequote(char* text) {
    const char quote = text[0];
    const std::size_t n = std::strlen(text);
    // Text without a matching pair of quotes stays as it is, so separator=; and separator=';' give
    // the same value.
    if ((quote != '\'' && quote != '"') || n < 2 || text[n - 1] != quote) return;
    std::size_t out = 0;
    for (std::size_t i = 1; i < n - 1; ++i) {
        // Works in place, since `out` never overtakes `i`. For 'a''b' the loop copies a, skips the
        // first of the two inner quotes, copies the second, then b, which leaves a'b.
        if (text[i] == quote && text[i + 1] == quote) ++i;
        text[out++] = text[i];
    }
    text[out] = 0;
}

// -1: not a header argument; 0 or 1: its value.
int headerArgument(const char* argument) {
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    if (std::strncmp(argument, "header", 6) != 0) return -1;
    argument += 6;
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    // The bare word "header" means yes.
    if (*argument == 0) return 1;
    if (*argument != '=') return -1;
    ++argument;
    while (std::isspace(static_cast<unsigned char>(*argument))) ++argument;
    if (sqlite3_stricmp(argument, "yes") == 0 || sqlite3_stricmp(argument, "on") == 0 ||
        sqlite3_stricmp(argument, "true") == 0 || std::strcmp(argument, "1") == 0) {
        return 1;
    }
    if (sqlite3_stricmp(argument, "no") == 0 || sqlite3_stricmp(argument, "off") == 0 ||
        sqlite3_stricmp(argument, "false") == 0 || std::strcmp(argument, "0") == 0) {
        return 0;
    }
    // An unknown value such as header=maybe is reported as no header argument at all, so
    // parseArguments ends up rejecting it as a bad parameter.
    return -1;
}

// The enumerators index both stringKeywords and CSVArguments::values, so the keywords must stay in
// this order. The last one is the number of strings.
enum StringArgument { argFilename, argData, argSchema, argSeparator, stringArgumentCount };
const char* const stringKeywords[stringArgumentCount] = {"filename", "data", "schema", "separator"};

// The arguments of "USING csv(...)"; owns its strings until a table takes them.
struct CSVArguments {
    char* values[stringArgumentCount] = {nullptr, nullptr, nullptr, nullptr};
    // -1 means not given, for the header and for the column count. csvConnect treats a missing
    // header as no header, but a missing count as one it has to find in the text.
    int header = -1;
    long long columnCount = -1;

    CSVArguments() = default;
    // A copy would make two destructors free the same strings.
    CSVArguments(const CSVArguments&) = delete;
    CSVArguments& operator=(const CSVArguments&) = delete;
    ~CSVArguments() {
        for (char* value : values) sqlite3_free(value);
    }
};

// Reads argv[3...] (argv[0..2] are the module, database and table names); false with `error`
// set on an unknown, repeated or out-of-range parameter, or without exactly one of filename=
// and data=.
bool parseArguments(int argc, const char* const* argv, int columnLimit, CSVArguments& arguments, char (&error)[200]) {
    char** values = arguments.values;
    for (int i = 3; i < argc; ++i) {
        const char* argument = argv[i];
        bool matched = false;
        for (int k = 0; k < stringArgumentCount && !matched; ++k) {
            const char* value = keywordValue(argument, stringKeywords[k]);
            if (!value) continue;
            matched = true;
            if (values[k]) {
                sqlite3_snprintf(sizeof error, error, "more than one '%s' parameter", stringKeywords[k]);
                return false;
            }
            // The copy belongs to `arguments` at once, so an early return below still frees it. It
            // is also what lets dequote change the text, as argv is const.
            values[k] = sqlite3_mprintf("%s", value);
            if (!values[k]) {
                sqlite3_snprintf(sizeof error, error, "out of memory");
                return false;
            }
            dequote(values[k]);
        }
        if (matched) continue;
        const int headerValue = headerArgument(argument);
        if (headerValue >= 0) {
            if (arguments.header >= 0) {
                sqlite3_snprintf(sizeof error, error, "more than one 'header' parameter");
                return false;
            }
            arguments.header = headerValue;
            continue;
        }
        if (const char* value = keywordValue(argument, "columns")) {
            long long& columnCount = arguments.columnCount;
            // A stored count is always positive, because zero is refused below, so this test is
            // enough to spot a repeat.
            if (columnCount > 0) {
                sqlite3_snprintf(sizeof error, error, "more than one 'columns' parameter");
                return false;
            }
            columnCount = 0;
            // Stopping once the value passes the limit keeps a long run of digits from
            // overflowing. With a limit of 2000, "99999999" stops at 9999 and is then refused as
            // too large.
            for (; *value >= '0' && *value <= '9' && columnCount <= columnLimit; ++value) {
                columnCount = columnCount * 10 + (*value - '0');
            }
            if (columnCount <= 0) {
                sqlite3_snprintf(sizeof error, error, "column= value must be positive");
                return false;
            }
            if (columnCount > columnLimit) {
                sqlite3_snprintf(sizeof error, error, "column= value must be at most %d", columnLimit);
                return false;
            }
            continue;
        }
        sqlite3_snprintf(sizeof error, error, "bad parameter: '%s'", argument);
        return false;
    }
    // The two null tests are equal when both are given or when neither is; both cases are errors.
    if ((values[argFilename] == nullptr) == (values[argData] == nullptr)) {
        sqlite3_snprintf(sizeof error, error, "must specify either filename= or data= but not both");
        return false;
    }
    return true;
}

// Declares the table's columns from the arguments and, when needed, the text's first record.
int csvConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** vtab, char** errorOut) {
    CSVArguments arguments;
    char** values = arguments.values;
    char error[200] = {0};
    CSVFieldReader reader;
    sqlite3_str* declaration = nullptr;
    CSVVirtualTable* table = nullptr;
    int rc = SQLITE_ERROR;
    // A new value of -1 only reads the limit and leaves it unchanged.
    const int columnLimit = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    auto* dropped = static_cast<CSVDroppedFields*>(aux);
    // The client data doubles as the flavour switch. csvOpen sets its readers the same way, so the
    // columns are worked out under the same record ends as the rows.
    reader.setLoneCarriageReturnEndsRecord(dropped != nullptr);

    // The single way out on failure: passes on the message and frees the declaration and the table
    // as far as they exist. Strings not yet handed to the table are freed by the destructor of
    // `arguments`.
    auto fail = [&](int code) {
        if (error[0]) setErrorMessage(errorOut, error);
        if (declaration) sqlite3_free(sqlite3_str_finish(declaration));
        if (table) {
            sqlite3_free(table->fileName);
            sqlite3_free(table->data);
            sqlite3_free(table);
        }
        return code;
    };

    if (!parseArguments(argc, argv, columnLimit, arguments, error)) return fail(SQLITE_ERROR);
    long long columnCount = arguments.columnCount;
    const int header = arguments.header;

    const int separator = values[argSeparator] ? static_cast<unsigned char>(values[argSeparator][0]) : ',';
    const bool hasHeader = header == 1;
    auto openReader = [&]() {
        const bool opened = values[argFilename]
                                ? reader.openFile(values[argFilename], separator)
                                : reader.openData(values[argData], std::strlen(values[argData]), separator);
        if (!opened) sqlite3_snprintf(sizeof error, error, "%s", reader.errorText());
        return opened;
    };
    auto tooManyColumns = [&](long long n) {
        if (n <= columnLimit) return false;
        sqlite3_snprintf(sizeof error, error, "too many columns: %lld (at most %d)", n, columnLimit);
        return true;
    };

    // The text is needed to count columns or to get past a header. With a column count and no
    // header it is not opened here, so an unreadable file first shows up in csvOpen.
    if (columnCount < 0 || hasHeader) {
        if (!openReader()) return fail(SQLITE_ERROR);
    }

    // An allocation failure sticks to this object, so the appends below go unchecked and
    // sqlite3_str_errcode is asked once at the end.
    declaration = sqlite3_str_new(nullptr);
    if (values[argSchema]) {
        if (columnCount < 0) {
            columnCount = 0;
            // Counts the fields of the first record. If that record is the header, this also moves
            // the reader past it, which dataStart relies on.
            do {
                if (!reader.readField()) break;
                if (tooManyColumns(++columnCount)) return fail(SQLITE_ERROR);
            } while (reader.terminator() == separator);
        } else if (hasHeader) {
            // The header is never a data row, even when the schema names the columns.
            while (reader.readField() && reader.terminator() == separator) {
            }
        }
        sqlite3_str_appendf(declaration, "%s", values[argSchema]);
    } else {
        // SQLite takes only the columns from this statement; the table name x is ignored.
        sqlite3_str_appendf(declaration, "CREATE TABLE x(");
        if (!hasHeader) {
            if (columnCount < 0) {
                // The import flavour counts the first record that is not an empty line, as
                // the import's reader does.
                do {
                    // Starts again for every line skipped: for an import text of two empty lines
                    // and then "a,b" the count goes 1, 1, 2.
                    columnCount = 0;
                    do {
                        if (!reader.readField()) break;
                        if (tooManyColumns(++columnCount)) return fail(SQLITE_ERROR);
                    } while (reader.terminator() == separator);
                } while (dropped && columnCount == 1 && !reader.fieldWasQuoted() && reader.fieldLength() == 0 &&
                         !reader.hasError());
                // Empty lines only: one column and no records, as the import's reader sees it.
                if (dropped && columnCount == 0 && !reader.hasError()) columnCount = 1;
            }
            for (long long c = 0; c < columnCount; ++c) {
                sqlite3_str_appendf(declaration, "%sc%d TEXT", c == 0 ? "" : ",", static_cast<int>(c));
            }
        } else {
            long long written = 0;
            do {
                const char* field = reader.readField();
                if (!field) break;
                // Header fields beyond columns= are still read but not declared, since the reader
                // has to reach the end of the record for dataStart to be right.
                if (columnCount < 0 || written < columnCount) {
                    if (tooManyColumns(written + 1)) return fail(SQLITE_ERROR);
                    // %w doubles any double quote in the field, so a"b becomes the identifier
                    // "a""b" and can't end the name early.
                    sqlite3_str_appendf(declaration, "%s\"%w\" TEXT", written == 0 ? "" : ",", field);
                    ++written;
                }
            } while (reader.terminator() == separator);
            if (columnCount < 0) {
                columnCount = written;
            } else {
                for (long long c = written; c < columnCount; ++c) {
                    // Fills up to columns= with names numbered by position from 1: header a,b with
                    // columns=4 adds c3 and c4. Tables without a header number from c0 instead.
                    sqlite3_str_appendf(declaration, "%sc%d TEXT", c == 0 ? "" : ",", static_cast<int>(c + 1));
                }
            }
        }
        sqlite3_str_appendf(declaration, ");");
    }
    // The loops above stop at a null field whether the text ended or was malformed; this check
    // tells the two apart.
    if (reader.hasError()) {
        sqlite3_snprintf(sizeof error, error, "%s", reader.errorText());
        return fail(SQLITE_ERROR);
    }
    // Later code relies on at least one column: csvNext looks at columnLengths[0].
    if (columnCount <= 0) {
        sqlite3_snprintf(sizeof error, error, "no columns: the CSV text is empty");
        return fail(SQLITE_ERROR);
    }
    if (sqlite3_str_errcode(declaration) != SQLITE_OK) {
        sqlite3_snprintf(sizeof error, error, "out of memory");
        return fail(SQLITE_NOMEM);
    }

    table = static_cast<CSVVirtualTable*>(sqlite3_malloc64(sizeof(CSVVirtualTable)));
    if (!table) {
        sqlite3_snprintf(sizeof error, error, "out of memory");
        return fail(SQLITE_NOMEM);
    }
    // The null pointers let `fail` and csvDisconnect free every member, whether it was set or not.
    std::memset(table, 0, sizeof *table);
    table->fileName = values[argFilename];
    table->data = values[argData];
    // The table owns the strings now. Without this the destructor of `arguments` would free them a
    // second time.
    values[argFilename] = values[argData] = nullptr;
    table->columnCount = static_cast<int>(columnCount);
    table->separator = separator;
    table->dropped = dropped;
    // Read before the reset below, while the reader still stands just behind the header record.
    table->dataStart = hasHeader ? static_cast<sqlite3_int64>(reader.consumedOffset()) : 0;
    reader.reset();

    char* schemaText = sqlite3_str_finish(declaration);
    // sqlite3_str_finish has already destroyed the object, so `fail` must not finish it again.
    declaration = nullptr;
    if (!schemaText) {
        sqlite3_snprintf(sizeof error, error, "out of memory");
        return fail(SQLITE_NOMEM);
    }
    rc = sqlite3_declare_vtab(db, schemaText);
    if (rc != SQLITE_OK) {
        // The message quotes schemaText, so it has to be formatted before the text is freed.
        sqlite3_snprintf(sizeof error, error, "bad schema: '%s' - %s", schemaText, sqlite3_errmsg(db));
        sqlite3_free(schemaText);
        return fail(rc);
    }
    sqlite3_free(schemaText);
    // Keeps the table from being used inside triggers and views.
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    *vtab = &table->base;
    return SQLITE_OK;
}

int csvDisconnect(sqlite3_vtab* vtab) {
    auto* table = reinterpret_cast<CSVVirtualTable*>(vtab);
    sqlite3_free(table->fileName);
    sqlite3_free(table->data);
    sqlite3_free(table->base.zErrMsg);
    sqlite3_free(table);
    return SQLITE_OK;
}

// Offers one plan, a full scan. No constraint is claimed, so SQLite passes none to csvFilter and
// tests every condition itself.
int csvBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1000000;
    return SQLITE_OK;
}

int csvOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* table = reinterpret_cast<CSVVirtualTable*>(vtab);
    const std::size_t n = static_cast<std::size_t>(table->columnCount);
    // One block holds the cursor, then n value pointers, n capacities and n lengths. With 8-byte
    // pointers and 4-byte ints, 3 columns add 48 bytes. The pointers come before the ints so that
    // both stay aligned.
    const std::size_t bytes = sizeof(CSVVirtualTableCursor) + n * (sizeof(char*) + 2 * sizeof(int));
    void* memory = sqlite3_malloc64(bytes);
    if (!memory) return SQLITE_NOMEM;
    // Gives every column a null buffer of capacity 0, so the first sqlite3_realloc64 in csvNext
    // acts as a plain allocation.
    std::memset(memory, 0, bytes);
    // The reader is a C++ object in raw memory: it needs this construction, and an explicit
    // destructor call before each sqlite3_free of the block.
    auto* cursor = new (memory) CSVVirtualTableCursor{};
    cursor->columnValues = reinterpret_cast<char**>(cursor + 1);
    cursor->columnCapacities = reinterpret_cast<int*>(cursor->columnValues + n);
    cursor->columnLengths = cursor->columnCapacities + n;
    cursor->reader.setLoneCarriageReturnEndsRecord(table->dropped != nullptr);
    const bool opened = table->fileName
                            ? cursor->reader.openFile(table->fileName, table->separator)
                            : cursor->reader.openData(table->data, std::strlen(table->data), table->separator);
    if (!opened) {
        setErrorMessage(&vtab->zErrMsg, cursor->reader.errorText());
        cursor->~CSVVirtualTableCursor();
        sqlite3_free(memory);
        return SQLITE_ERROR;
    }
    *out = &cursor->base;
    return SQLITE_OK;
}

int csvClose(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<CSVVirtualTableCursor*>(base);
    auto* table = reinterpret_cast<CSVVirtualTable*>(base->pVtab);
    // The buffers go first, because the array that points to them lies inside the cursor's own
    // block.
    for (int i = 0; i < table->columnCount; ++i) sqlite3_free(cursor->columnValues[i]);
    cursor->~CSVVirtualTableCursor();
    sqlite3_free(cursor);
    return SQLITE_OK;
}

// Loads the next record into the column buffers, or sets rowId negative at the end or on malformed
// text. csvFilter calls it too, for the first record.
int csvNext(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<CSVVirtualTableCursor*>(base);
    auto* table = reinterpret_cast<CSVVirtualTable*>(base->pVtab);
    CSVFieldReader& reader = cursor->reader;
    int i;
    const char* field;
    for (;;) {
        // Taken before the record is read, so a record whose quoted fields contain line breaks is
        // reported by the line it starts on.
        const int line = reader.lineCount();
        bool firstQuoted = false;
        i = 0;
        do {
            field = reader.readField();
            if (!field) break;
            if (i == 0) firstQuoted = reader.fieldWasQuoted();
            if (i < table->columnCount) {
                // Includes the terminating zero: "abc" needs 4 bytes and is stored with length 3.
                const int needed = static_cast<int>(reader.fieldLength()) + 1;
                // Buffers grow but are not shrunk for a shorter field, so most rows need no
                // allocation.
                if (cursor->columnCapacities[i] < needed) {
                    char* bigger = static_cast<char*>(sqlite3_realloc64(cursor->columnValues[i], needed));
                    // A failed reallocation leaves the old buffer valid and still in columnValues,
                    // where csvClose frees it.
                    if (!bigger) {
                        setErrorMessage(&table->base.zErrMsg, "out of memory");
                        return SQLITE_NOMEM;
                    }
                    cursor->columnValues[i] = bigger;
                    cursor->columnCapacities[i] = needed;
                }
                std::memcpy(cursor->columnValues[i], field, static_cast<std::size_t>(needed));
                cursor->columnLengths[i] = needed - 1;
            }
            ++i;
        } while (reader.terminator() == table->separator);
        if (reader.hasError()) break;
        // The import flavour skips an empty line, as the import's reader does.
        if (table->dropped && i == 1 && !firstQuoted && cursor->columnLengths[0] == 0) continue;
        if (table->dropped && i > table->columnCount) table->dropped->add(line);
        break;
    }
    if (reader.hasError()) {
        // Malformed CSV fails the statement with the line it was found on.
        setErrorMessage(&table->base.zErrMsg, reader.errorText());
        cursor->rowId = -1;
        return SQLITE_ERROR;
    }
    // Only a record without a single field is the end. A null field after others just closes the
    // last record, which still counts as a row.
    if (field == nullptr && i == 0) {
        cursor->rowId = -1;
    } else {
        ++cursor->rowId;
        // Columns the record didn't reach become NULL. With 4 columns and the record "x,y", i is 2
        // and columns 2 and 3 lose their buffers; otherwise they would show the previous row's
        // text.
        for (; i < table->columnCount; ++i) {
            sqlite3_free(cursor->columnValues[i]);
            cursor->columnValues[i] = nullptr;
            cursor->columnCapacities[i] = 0;
            cursor->columnLengths[i] = 0;
        }
    }
    return SQLITE_OK;
}

// Starts a scan, or restarts it when SQLite runs the same cursor again, as in the inner loop of a
// join. SQLite expects the cursor to stand on the first row afterwards, hence the csvNext call.
int csvFilter(sqlite3_vtab_cursor* base, int, const char*, int, sqlite3_value**) {
    auto* cursor = reinterpret_cast<CSVVirtualTableCursor*>(base);
    auto* table = reinterpret_cast<CSVVirtualTable*>(base->pVtab);
    cursor->rowId = 0;
    if (!cursor->reader.ensureFieldBuffer()) return SQLITE_NOMEM;
    if (!cursor->reader.seek(static_cast<std::uint64_t>(table->dataStart))) {
        setErrorMessage(&table->base.zErrMsg, "cannot seek in the CSV file");
        return SQLITE_ERROR;
    }
    return csvNext(base);
}

int csvEof(sqlite3_vtab_cursor* base) { return reinterpret_cast<CSVVirtualTableCursor*>(base)->rowId < 0; }

int csvColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int i) {
    auto* cursor = reinterpret_cast<CSVVirtualTableCursor*>(base);
    auto* table = reinterpret_cast<CSVVirtualTable*>(base->pVtab);
    // A null buffer sets no result, which SQLite reads as NULL.
    if (i >= 0 && i < table->columnCount && cursor->columnValues[i]) {
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because csvNext overwrites
        // the buffer. The explicit length keeps zero bytes inside a field.
        sqlite3_result_text(context, cursor->columnValues[i], cursor->columnLengths[i], SQLITE_TRANSIENT);
    }
    return SQLITE_OK;
}

int csvRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowId) {
    *rowId = reinterpret_cast<CSVVirtualTableCursor*>(base)->rowId;
    return SQLITE_OK;
}

// Fits registerCSVModule to the signature that setCSVModuleRegistration takes; the library
// argument is not needed.
int registrationThroughSeam(sqlite3* db, const SQLite3Lib&) { return registerCSVModule(db); }

}  // namespace

// Creating and connecting share one function because nothing is stored in the database: each
// connection derives the columns from the arguments again. The empty xUpdate slot makes the table
// read-only.
const sqlite3_module cobblemereCSVModule = {
    0,              // iVersion
    csvConnect,     // xCreate
    csvConnect,     // xConnect
    csvBestIndex,   // xBestIndex
    csvDisconnect,  // xDisconnect
    csvDisconnect,  // xDestroy
    csvOpen,        // xOpen
    csvClose,       // xClose
    csvFilter,      // xFilter
    csvNext,        // xNext
    csvEof,         // xEof
    csvColumn,      // xColumn
    csvRowid,       // xRowid
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int registerCSVModule(sqlite3* db) {
    // The null client data selects the plain flavour.
    return sqlite3_create_module(db, "cobblemere_csv", &cobblemereCSVModule, nullptr);
}

// Each table connected through this module keeps `dropped` and writes to it during scans, so the
// object must outlive them.
int registerCSVImportModule(sqlite3* db, CSVDroppedFields* dropped) {
    return sqlite3_create_module(db, "cobblemere_csv_import", &cobblemereCSVModule, dropped);
}

// Passing a null module removes the one registered under that name, and with it the stored counter
// pointer.
void unregisterCSVImportModule(sqlite3* db) { sqlite3_create_module(db, "cobblemere_csv_import", nullptr, nullptr); }

// Installs the plain flavour only; the import flavour needs a counter and is registered on its
// own.
void installCSVModuleRegistration() { setCSVModuleRegistration(&registrationThroughSeam); }

}  // namespace cobblemere
